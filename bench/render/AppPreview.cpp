// Writes a screenshot of every screen and panel of the app's scene, filled with
// stand-in data (no server), to look at the app as a user would:
//   app_preview DIR
#include <cstdio>
#include <functional>
#include <string>

#include "app/account/CountryFlags.h"
#include "app/core/AppServices.h"
#include "app/core/NotificationsManager.h"
#include "app/core/UIManager.h"
#include "app/scene/AppScene.h"
#include "app/scene/SharedState.h"
#include "engine/Engine.h"
#include "engine/ItemPool.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"
#include "platform/http/HttpClient.h"
#include "platform/system/DesktopSystem.h"
#include "platform/system/Log.h"
#include "platform/system/Trace.h"
#include "shell/render/CairoScreenshotter.h"
#include "shell/render/PreviewScene.h"
#include "tests/support/MemorySettingsStore.h"

namespace {
// Builds the app's scene in one process with an HTTP client that never answers, then walks through
// the screens and panels and saves a numbered PNG of each. The services are locals of main, handed
// to the scene by address, and rows that replies would bring are taken from the item pool and
// filled by hand. The shot lambda runs a frame before each save and counts the saves that fail,
// which decides the exit status. Order matters, because each step starts from the screen, panels
// and focus the step before it left.
class SilentHttpClient final : public IHttpClient {
public:
    struct Handle final : HttpRequestHandle {
        void Cancel() override {}
    };
    // The completion is dropped, so no reply ever changes a screen behind a picture. The caller
    // still gets a real handle, on which Cancel does nothing.
    std::shared_ptr<HttpRequestHandle> Send(HttpRequest, HttpCompletion) override { return std::make_shared<Handle>(); }
    void DeliverCompletions() override {}
    std::size_t InFlight() const override { return 0; }
};

// Does nothing when the child or its Text is absent, so a renamed child shows up as wrong text in
// the picture and not as a failure.
void SetText(Scene& scene, SceneObject& item, const char* child, const std::string& text) {
    if (SceneObject* o = item.FindDescendant(child))
        if (auto* t = o->GetComponent<Text>()) t->SetText(text);
    (void)scene;
}
}

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    // Lets through only warnings and worse that mention Screenshot. A string_view need not end in
    // a null character, so the length is passed to the format.
    SetLogSink([](LogLevel level, std::string_view line) {
        if (level >= LogLevel::warning && line.find("Screenshot") != std::string_view::npos) std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    });
    Engine engine;
    SilentHttpClient http;
    MemorySettingsStore settings;
    NullTrace trace;
    // Time comes from the engine, so it moves with RunFrame and Advance and not with the wall
    // clock.
    DesktopSystem system(&trace, [&engine] { return engine.Time().UnscaledTime(); });
    BuildAppScene(engine.GetScene(), [&](AppServices& s) {
        s.http = &http;
        s.settings = &settings;
        s.system = &system;
        s.trace = &trace;
        s.config.baseApiPath = "https://college.test";
        s.config.supportWhatsAppNumber = "+201000000000";
        s.config.supportMessengerPageId = "1234567890";
    });
    Scene& scene = engine.GetScene();
    engine.RunFrame(1.0 / 60);
    // Start-up toasts (no geolocation host here) have faded before the first picture.
    engine.Advance(3);
    // The picker's flags, as the account binding fills them.
    if (SceneObject* d = scene.Find("CountryDropdown", true))
        if (auto* dropdown = d->GetComponent<Dropdown>(); dropdown && dropdown->Options().empty()) {
            // Reached only while the dropdown is empty, so options already there are left as they
            // are.
            std::vector<DropdownOption> options;
            for (const CountryFlag& flag : CountryFlags::PickerFlags()) options.push_back({flag.name, flag.sprite});
            dropdown->AddOptions(options);
        }
    CairoScreenshotter shooter;
    int failures = 0;
    // The frame lets changes made just before the call take effect in the picture. A failed save
    // is counted and the run goes on to the next screen.
    auto shot = [&](const std::string& name) {
        engine.RunFrame(1.0 / 60);
        if (!shooter.Save(scene, dir + "/" + name + ".png")) ++failures;
    };
    auto& ui = UIManager::Instance();
    // May be null; the list blocks below check it and then leave their lists unfilled.
    ItemPool* pool = scene.FindObjectOfType<ItemPool>(true);

    ui.DisableLoader();
    shot("app_01_login");

    // Signing in comes before the move to Home, so the screen opens for a user who is already
    // authenticated and has a number.
    auto* shared = scene.FindObjectOfType<SharedState>(true);
    shared->userAuthenticated.BoolVar(true);
    shared->userData.WatsAppNumber(std::string("+201234567890"));
    ui.GoToScreen("Home");
    engine.RunFrame(1.0 / 60);
    PreviewScene::FillAppHomeLists(scene, 4);
    ui.DisableLoader();
    shot("app_02_home");

    ui.GoToScreen("Topics");
    if (SceneObject* list = scene.Find("TopicsList", true); list && pool) {
        // The last name is much longer than the others and shows how the row copes with a long
        // label.
        for (const char* name : {"البرمجة وتطوير الويب", "التسويق والمبيعات", "التصميم والفنون", "اللغات", "إدارة الأعمال",
                                 "العلوم والرياضيات", "التصوير الفوتوغرافي والمونتاج بالتفصيل الكامل للمحترفين"})
            if (SceneObject* item = pool->Take("TopicItem", *list)) SetText(scene, *item, "TopicName", name);
    }
    ui.DisableLoader();
    shot("app_03_topics");

    ui.GoToScreen("Courses");
    if (SceneObject* list = scene.Find("CoursesList", true); list && pool) {
        // Raised by 53 before each use, so the five pictures get 63, 116, 169, 222 and 275 and can
        // be told apart.
        int hue = 10;
        for (const char* name : {"أساسيات البرمجة بلغة بايثون", "تطوير تطبيقات الويب", "قواعد البيانات للمبتدئين",
                                 "الخوارزميات وهياكل البيانات", "البرمجة بلغة جافا"})
            if (SceneObject* item = pool->Take("CourseItem", *list)) {
                SetText(scene, *item, "CourseName", name);
                if (SceneObject* p = item->FindDescendant("CourseImage"))
                    if (auto* t = p->GetComponent<TextureImage>()) t->SetTexture(PreviewScene::MakePicture(256, 160, hue += 53));
                // No download finishes here to hide the spinner, so it is switched off by hand.
                if (SceneObject* s = item->FindDescendant("CourseImageSpinner")) s->SetActive(false);
            }
    }
    ui.DisableLoader();
    shot("app_04_courses");
    ui.ToggleSearch();
    if (SceneObject* input = scene.Find("CourseSearchInput", true))
        if (auto* field = input->GetComponent<TextInput>()) {
            field->Focus();
            field->SetTextFromUser("بايثون");
        }
    shot("app_05_search");
    // Drops the focus taken for the search, so the following screens are not drawn with a field
    // being edited.
    engine.SetFocusedInput(nullptr);

    ui.GoToScreen("Course");
    if (SceneObject* list = scene.Find("LessonsList", true); list && pool) {
        const char* titles[] = {"مقدمة عن الكورس", "تثبيت الأدوات", "المتغيرات والأنواع", "الشروط والحلقات", "الدوال"};
        for (int i = 0; i < 5; ++i)
            if (SceneObject* item = pool->Take("LessonItem", *list)) {
                SetText(scene, *item, "LessonTitle", titles[i]);
                // The first two lessons carry the watch label; the rest show prices of 40, 50 and
                // 60 points, from i = 2, 3 and 4.
                SetText(scene, *item, "LessonPrice", i < 2 ? "شاهد" : std::to_string(20 + 10 * i) + " نقطة");
            }
    }
    ui.DisableLoader();
    shot("app_06_course");

    ui.GoToScreen("Offers");
    ui.DisableLoader();
    shot("app_07_offers");
    ui.GoToScreen("Profile");
    ui.DisableLoader();
    shot("app_08_profile");

    ui.GoToScreen("Home");
    ui.DisableLoader();
    ui.OpenChatPanel();
    shot("app_09_chat_panel");
    // Each panel is closed before the next one opens, so no picture shows two of them stacked.
    ui.CloseAllPanels();
    ui.OpenExitPanel();
    shot("app_10_exit_panel");
    ui.CloseAllPanels();
    ui.OpenWhatsAppPanel();
    shot("app_11_whatsapp_panel");
    if (SceneObject* d = scene.Find("CountryDropdown", true))
        if (auto* dropdown = d->GetComponent<Dropdown>()) {
            // Taken while the WhatsApp panel is still open, and hidden again before that panel
            // closes. Without the dropdown this picture is left out and not counted as failed.
            dropdown->Show();
            shot("app_12_country_list");
            dropdown->Hide();
        }
    ui.CloseWhatsAppPanel();
    ui.OpenNotificationPanel("كورس جديد", "تمت إضافة كورس جديد في البرمجة، ادخل الآن لتتعرف عليه واحصل على نقاط إضافية.");
    shot("app_13_notification");
    if (SceneObject* panel = scene.Find("NotificationPanel", true)) ui.ClosePanel(*panel);
    NotificationsManager::Instance().ShowAlertPanel("النقاط غير كافية من فضلك جمع نقاط من المنصات", "gotopoints", "اذهب للمنصات");
    shot("app_14_alert_panel");
    if (SceneObject* panel = scene.Find("AlertPanel", true)) ui.ClosePanel(*panel);
    ui.EnableLoader(true);
    shot("app_15_loader");
    ui.DisableLoader();
    NotificationsManager::Instance().ShowAlert("حدث خطأ ما حاول مرة اخرى", "تحذير", "اوك");
    shot("app_16_toast");
    // Gives the toast the same three seconds to fade as the start-up ones, so it does not show
    // over the video.
    engine.Advance(3);

    // Keep this step last: the scene is turned to 640 × 360 and not turned back, so a picture
    // added after it would come out in landscape.
    ui.OpenYoutubeVideo("https://www.youtube.com/watch?v=demo-lesson-1");
    // The window turns with the system; so does the picture.
    scene.SetScreenSize({640, 360});
    engine.RunFrame(1.0 / 60);
    // The cover is taken away by hand so the picture shows the video screen beneath it.
    if (SceneObject* cover = scene.Find("VideoLoadingScreen", true)) cover->SetActive(false);
    shot("app_17_video");

    std::printf("wrote the app's screens to %s (%d failed)\n", dir.c_str(), failures);
    // Only failed saves count; a list, panel or dropdown that was not found still ends in status
    // 0.
    return failures ? 1 : 0;
}
