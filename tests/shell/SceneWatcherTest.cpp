/*
 * Checks how changes in a scene become trace records, how records are dropped by kind, and how
 * they are put into words. The watcher works by comparison: the test changes objects or the screen
 * name, calls Look, and expects records just for what differs from the look before. The filter
 * passes the remaining records on to another trace, and the narrator turns a kind and its JSON
 * fields into one line of text, which may be empty.
 */
#include "shell/trace/SceneWatcher.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "shell/trace/KindFilterTrace.h"
#include "shell/trace/Narrator.h"
#include "tests/support/RecordingTrace.h"

TEST(SceneWatcher, RecordsPanelsAsTheyOpenAndCloseAndScreensWhenTheyChange) {
    Engine engine;
    SceneObject *exit = nullptr, *chat = nullptr, *home = nullptr, *login = nullptr;
    engine.GetScene().Load([&](Scene& scene) {
        SceneObject& canvas = scene.CreateObject("Canvas");
        login = &canvas.CreateChild("LoginScreen");
        home = &canvas.CreateChild("HomeScreen");
        home->SetActive(false);
        exit = &canvas.CreateChild("ExitPanel");
        exit->SetActive(false);
        chat = &canvas.CreateChild("ChatPanel");
    });
    RecordingTrace trace;
    std::string screen = "Login";
    // The lambda holds screen by reference, so a later assignment to the variable is what the
    // watcher reads at its next Look.
    SceneWatcher watcher(engine.GetScene(), trace, [&] { return screen; });
    // No object is called Missing; watching that name must add no record.
    watcher.WatchPanels({"ExitPanel", "ChatPanel", "Missing"});
    watcher.WatchScreens({"LoginScreen", "HomeScreen"});

    watcher.Look();  // first look: the screen, and panels already open
    watcher.Look();  // nothing changed
    exit->SetActive(true);
    chat->SetActive(false);
    watcher.Look();
    // The name and the active objects change before the same Look, so a single screen record
    // carries the new name, the object shown and the name it came from.
    screen = "Home";
    login->SetActive(false);
    home->SetActive(true);
    watcher.Look();
    exit->SetActive(false);
    watcher.Look();

    auto panels = trace.OfKind("panel");
    // The five looks add 1, 0, 2, 0 and 1 panel records. ChatPanel is active from the start and so
    // is reported by the first look, while ExitPanel, closed at that point, is not.
    ASSERT_EQ(panels.size(), 4u);
    EXPECT_EQ(panels[0].fields, nlohmann::json({{"name", "ChatPanel"}, {"shown", true}}));
    EXPECT_EQ(panels[1].fields, nlohmann::json({{"name", "ExitPanel"}, {"shown", true}}));
    EXPECT_EQ(panels[2].fields, nlohmann::json({{"name", "ChatPanel"}, {"shown", false}}));
    EXPECT_EQ(panels[3].fields, nlohmann::json({{"name", "ExitPanel"}, {"shown", false}}));
    auto screens = trace.OfKind("screen");
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].fields["name"], "Login");
    EXPECT_EQ(screens[1].fields, nlohmann::json({{"name", "Home"}, {"shown", "HomeScreen"}, {"from", "Login"}}));
}

TEST(KindFilterTrace, DropsOnlyTheNamedKinds) {
    RecordingTrace trace;
    KindFilterTrace filter(trace, {"request", "reply"});
    filter.Record("request", {{"url", "x"}});
    filter.Record("toast", {{"text", "t"}});
    filter.Record("reply", {{"url", "x"}});
    filter.Record("screen", {{"screen", "Home"}});
    ASSERT_EQ(trace.Records().size(), 2u);
    EXPECT_EQ(trace.Records()[0].kind, "toast");
    EXPECT_EQ(trace.Records()[1].kind, "screen");
}

TEST(Narrator, DescribesRecordsForPeople) {
    struct Case {
        const char* kind;
        const char* fields;
        const char* line;
    };
    // The /api/ addresses lose scheme, host and port, while the /json/ one is printed whole. A
    // form value of "[redacted]" leaves just the field's name, and the asked screen is mentioned
    // when it differs from the one reached. A log record gives an empty line.
    const Case cases[] = {
        {"request", R"({"method":"GET","url":"http://127.0.0.1:8080/api/college/topics","form":[]})", "→ GET /api/college/topics"},
        {"request",
         R"({"method":"POST","url":"http://127.0.0.1:8080/api/auth/fblogin","encoding":"urlencoded",
             "form":[{"name":"fbtoken","value":"[redacted]"},{"name":"cc","value":"EG"}]})",
         "→ POST /api/auth/fblogin (fbtoken, cc=EG)"},
        {"request", R"({"method":"GET","url":"https://127.0.0.1:8443/json/"})", "→ GET https://127.0.0.1:8443/json/"},
        {"reply", R"({"method":"GET","url":"http://h:1/api/profile","status":200,"bytes":120})", "← 200 /api/profile (120 bytes)"},
        {"reply", R"({"method":"GET","url":"http://h:1/api/profile","failed":true})", "← no reply: /api/profile"},
        {"toast", R"({"text":"حدث خطأ ما حاول مرة اخرى"})", "toast: حدث خطأ ما حاول مرة اخرى"},
        {"screen", R"({"asked":"Profile","screen":"Login","shown":"LoginScreen"})", "screen: Login (asked for Profile)"},
        {"screen", R"({"asked":"Home","screen":"Home","shown":"HomeScreen"})", "screen: Home"},
        {"panel", R"({"name":"ExitPanel","shown":true})", "panel ExitPanel opened"},
        {"service_call", R"({"service":"tapjoy","call":"OpenTapjoyAppLaunch"})", "service: tapjoy.OpenTapjoyAppLaunch"},
        {"log", R"({"level":"info","message":"x"})", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Narrator::Describe(c.kind, nlohmann::json::parse(c.fields)), c.line) << c.fields;
}
