/*
 * Wires an engine to fake services in SetUp and gives tests short helpers to move the app on and
 * read its state. A test goes to a screen, answers the waiting request with Reply or NoReply, and
 * then reads the shown items with CourseNames or TopicNames. HTTP answers reach the app through
 * the completion pump, so the helpers that answer or tap also run a frame. The managers are
 * reached through their Instance() functions, and ClientManager::Session is static state that
 * TearDown has to reset.
 */
#pragma once

// The whole app scene with the test fakes, signed in, for driving the catalogue's
// screens through navigation, taps and scripted server replies.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/catalogue/CourseItemController.h"
#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/HomeScreenManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/catalogue/TopicItemController.h"
#include "app/catalogue/TopicsManager.h"
#include "app/core/AppServices.h"
#include "app/core/BooleanVariable.h"
#include "app/core/ClientManager.h"
#include "app/core/NavigationController.h"
#include "app/core/UIManager.h"
#include "app/core/UserData.h"
#include "app/scene/AppScene.h"
#include "engine/Engine.h"
#include "engine/ItemPool.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextureImage.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/FakeAdService.h"
#include "tests/support/FakeOfferwallService.h"
#include "tests/support/MemorySettingsStore.h"
#include "tests/support/RecordingSystem.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedHttpClient.h"

inline constexpr const char* apiBase = "https://college.test";
// The default text for Toasts(), which compares whole strings, so it has to match the app's
// message exactly.
inline constexpr const char* genericFailureText = "حدث خطأ ما حاول مرة اخرى";

struct CourseRow {
    std::string id;
    std::string name;
    std::string image;
};

// A list reply: {"data":[{"id":..,"name":..,"image":..}, ...]}.
inline std::string CoursesReply(const std::vector<CourseRow>& rows) {
    // Starting from an explicit array makes an empty list of rows give {"data":[]}; a default json
    // value would give null.
    nlohmann::json data = nlohmann::json::array();
    // Every row also carries an exam_price of 5, which CourseRow does not offer as a choice.
    for (const auto& r : rows) data.push_back({{"id", r.id}, {"name", r.name}, {"image", r.image}, {"exam_price", 5}});
    return nlohmann::json{{"data", data}}.dump();
}

class CatalogueFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the scene is built, so start-up code already finds a session.
        ClientManager::Session = "session-token";
        engine.AddCompletionPump([this] { http.DeliverCompletions(); });
        // The callback puts the addresses of the fakes into the services, so the fakes must stay
        // alive as long as the scene does.
        BuildAppScene(engine.GetScene(), [this](AppServices& services) {
            services.http = &http;
            services.settings = &settings;
            services.system = &system;
            services.trace = &trace;
            services.offerwall = &offerwall;
            services.ads = &ads;
            services.config.baseApiPath = apiBase;
        });
        // Lets the start-up work run before the sign-in is set by hand and its traces are
        // forgotten.
        Frames(3);
        NavigationController& navigation = NavigationController::Instance();
        navigation.userAuthenticated->BoolVar(true);
        navigation.userData->WatsAppNumber("+201000000000");
        // Start-up shows the blocking loader until a sign-in ends; these tests sign in by hand.
        UIManager::Instance().DisableLoader();
        // Comes last, so that requests and toasts from the steps above do not enter a test's
        // counts.
        Forget();
    }

    // The session is static and would otherwise still be set in the next test.
    void TearDown() override { ClientManager::Session.reset(); }

    // Drops every request, toast and log line so far (start-up work of other screens).
    void Forget() {
        http.Clear();
        ForgetToasts();
    }
    // Leaves the recorded requests alone, for tests that go on counting them.
    void ForgetToasts() {
        system.toasts.clear();
        log.Clear();
    }

    void Frame() { engine.RunFrame(1.0 / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // Runs no frame itself; work that needs one waits for the next Frame() or Reply().
    void GoTo(const std::string& screen) { UIManager::Instance().GoToScreen(screen); }
    std::string Screen() { return NavigationController::Instance().CurrentScreenName(); }

    bool LoaderShown() { return UIManager::Instance().loaderContainer->ActiveSelf(); }
    bool InputBlocked() { return UIManager::Instance().loaderInputDisabler->ActiveSelf(); }
    // Counts exact matches, so a toast that merely contains the text is not counted.
    std::size_t Toasts(const std::string& text = genericFailureText) {
        std::size_t n = 0;
        for (const auto& t : system.toasts) n += t == text ? 1 : 0;
        return n;
    }

    // Answers the oldest waiting request to the path and delivers it.
    void Reply(const std::string& path, const std::string& body, long status = 200) {
        // A failed ASSERT leaves only this helper, and the test itself goes on. The same holds for
        // NoReply.
        ASSERT_TRUE(http.Respond(path, status, body)) << "no request waits for " << path;
        Frame();
    }
    // Ends the request with no answer at all, which is a different case from Reply with an error
    // status.
    void NoReply(const std::string& path) {
        ASSERT_TRUE(http.Fail(path)) << "no request waits for " << path;
        Frame();
    }
    std::size_t ApiRequests() { return http.Count("/api/"); }
    // Compares the whole address and gives the first match when it was requested more than once.
    // On a miss it records a failure and returns the count, which is one past the last valid
    // index.
    std::size_t RequestIndex(const std::string& url) {
        for (std::size_t i = 0; i < http.Count(); ++i)
            if (http.Requests()[i].url == url) return i;
        ADD_FAILURE() << "no request to " << url;
        return http.Count();
    }

    // The course items shown in a list, in order.
    static std::vector<CourseItemController*> CourseItems(SceneObject& list) {
        std::vector<CourseItemController*> out;
        // Looks at direct children only and skips inactive ones. The pointers belong to the scene
        // and must not be kept beyond the life of the items.
        for (SceneObject* child : list.Children())
            if (child->ActiveSelf())
                if (auto* c = child->GetComponent<CourseItemController>()) out.push_back(c);
        return out;
    }
    static std::vector<std::string> CourseNames(SceneObject& list) {
        std::vector<std::string> names;
        for (auto* c : CourseItems(list)) names.push_back(c->courseName->GetText());
        return names;
    }
    static std::vector<std::string> TopicNames(SceneObject& list) {
        std::vector<std::string> names;
        for (SceneObject* child : list.Children())
            if (child->ActiveSelf())
                if (auto* c = child->GetComponent<TopicItemController>()) names.push_back(c->topicName->GetText());
        return names;
    }

    HomeScreenManager& Home() { return HomeScreenManager::Instance(); }
    TopicsManager& Topics() { return TopicsManager::Instance(); }
    CoursesManager& Courses() { return CoursesManager::Instance(); }
    ItemPool& Pool() { return *UIManager::Instance().itemPool; }

    // Taps the middle of an object through the pointer dispatch.
    void Tap(SceneObject& object) {
        // Without a fresh layout the rectangle could still be that of the last frame, and the tap
        // would miss an object that has moved since.
        engine.UpdateLayout();
        const Rect r = object.Rect().WorldRect();
        // Press and release are queued at the same point before one frame, so that frame gets the
        // whole tap.
        engine.QueuePointerDown(r.Center());
        engine.QueuePointerUp(r.Center());
        Frame();
    }

    // The fakes outlive the scene that points at them.
    ScriptedHttpClient http;
    MemorySettingsStore settings;
    RecordingSystem system;
    RecordingTrace trace;
    CapturedLog log;
    FakeOfferwallService offerwall;
    FakeAdService ads;
    // Declared last because members are destroyed in reverse order: the engine and its scene go
    // before the fakes. A further fake belongs above this line.
    Engine engine;
};
