/*
 * Lets a test walk the app through its screens and panels: it loops over States() and hands each
 * entry to Enter(), which clears the loader and panels, runs the entry's action, and then runs a
 * frame and a layout pass so that rectangles can be read at once. Entries act on the one scene the
 * fixture built, so the current screen and the sign-in carry over from one entry to the next.
 */
#pragma once
// The app scene with a table of screen states to enter one by one: every screen, every
// panel open, the search form and the drop-down open, for checks that must hold in all.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/UIManager.h"
#include "app/course/CourseScreenManager.h"
#include "app/profile/ProfileManager.h"
#include "engine/ui/Dropdown.h"
#include "tests/app/scene/AppSceneFixture.h"

// The action runs when Enter() calls it, not when the table is made. It holds plain pointers to
// the fixture and the UIManager, so a case must not outlive the test that created it.
struct StateCase {
    const char* name;
    std::function<void()> enter;
};

class ScreenStatesFixture : public AppSceneFixture {
protected:
    // Order matters. The two login states do not navigate and so need the start-up screen, and the
    // plain panel states open over whatever screen the previous entry left. States that need a
    // user sign in themselves.
    std::vector<StateCase> States() {
        UIManager* ui = &UIManager::Instance();
        return {
            {"login", [] {}},
            {"login with loader", [ui] { ui->EnableLoader(true); }},
            {"home", [this, ui] { SignIn(); ui->GoToScreen("Home"); }},
            {"home with loader", [this, ui] { SignIn(); ui->GoToScreen("Home"); ui->EnableLoader(false); }},
            {"courses with search", [this, ui] { SignIn(); ui->GoToScreen("Courses"); ui->ToggleSearch(); }},
            {"chat panel", [ui] { ui->OpenChatPanel(); }},
            {"exit panel", [ui] { ui->OpenExitPanel(); }},
            {"whatsapp panel", [ui] { ui->OpenWhatsAppPanel(); }},
            {"notification panel", [ui] { ui->OpenNotificationPanel("عنوان", "نص الرسالة"); }},
            {"profile", [this, ui] { SignIn(); ui->GoToScreen("Profile"); }},
            {"course with its lessons", [this] { OpenCourseWithLessons(); }},
            {"certificate form", [this] { OpenCourseWithLessons(); CourseScreenManager::Instance().OpenNameForm(); }},
            {"profile with the mobile form", [this, ui] { SignIn(); ui->GoToScreen("Profile"); ProfileManager::Instance().OpenMobileForm(); }},
            // Last: the panels closed before each state do not include this one.
            {"invitation panel", [this, ui] { SignIn(); ui->GoToScreen("Profile"); ProfileManager::Instance().OpenInvitationPanel(); }},
        };
    }

    // A course whose lessons are in every state: 1 to watch, 2 to buy, 3 locked.
    void OpenCourseWithLessons() {
        SignIn();
        CourseScreenManager::Instance().LoadCourse("1");
        UIManager::Instance().GoToScreen("Course");
        nlohmann::json lessons = nlohmann::json::array();
        for (int i = 1; i <= 3; ++i)
            lessons.push_back({{"id", std::to_string(i)}, {"title", "الدرس " + std::to_string(i)}, {"price", 15}, {"sort_order", i}});
        // Exam, certificate and the two together have different prices, so the course screen has a
        // figure for each.
        const nlohmann::json course = {{"id", "1"}, {"name", "كورس"}, {"description", "وصف"}, {"exam_price", 40},
                                       {"certificate_price", 60}, {"exam_certificat_price", 90}};
        EXPECT_TRUE(http.RespondNow("/api/college/show_course/1", 200, nlohmann::json{{"data", course}}.dump()));
        // This answer holds lesson 1 alone, which makes it the one to watch. Lessons 2 and 3
        // appear only in the full list answered next.
        EXPECT_TRUE(http.RespondNow("/api/college/user_course_lessons/1", 200, nlohmann::json{{"data", {lessons[0]}}}.dump()));
        EXPECT_TRUE(http.RespondNow("/api/college/course_lessons/1", 200, nlohmann::json{{"data", lessons}}.dump()));
    }

    void Enter(const StateCase& state) {
        // The reset comes before the action, since some states turn the loader on or open a panel
        // that must still be there when the checks run.
        UIManager::Instance().DisableLoader();
        UIManager::Instance().CloseAllPanels();
        state.enter();
        engine.RunFrame(frame);
        engine.UpdateLayout();
    }
};
