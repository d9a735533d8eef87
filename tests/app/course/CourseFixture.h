#pragma once
// The whole app scene, signed in, on the course screen: scripted replies for the
// course's chain of three requests and the purchases, and the lesson items it shows.

#include <string>
#include <vector>

#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "app/core/UserData.h"
#include "app/course/CourseScreenManager.h"
#include "app/course/LessonItemController.h"
#include "app/offers/TapJoyManager.h"
#include "app/widgets/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextInput.h"
#include "tests/app/catalogue/CatalogueFixture.h"

using LessonState = LessonItemController::LessonState;
// Short names for tables of lesson states.
inline constexpr LessonState W = LessonState::watch, B = LessonState::buy, L = LessonState::locked;

inline nlohmann::json CourseJson(const std::string& id, const std::string& description = "وصف الكورس") {
    return {{"id", id},          {"name", "كورس " + id}, {"description", description}, {"image", ""},
            {"exam_price", 20}, {"certificate_price", 30}, {"exam_certificat_price", 45}};
}

inline nlohmann::json LessonJson(int order, int price = 10, const std::string& id = "") {
    const std::string lessonId = id.empty() ? "L" + std::to_string(order) : id;
    return {{"id", lessonId},
            {"course_id", "1"},
            {"title", "الدرس " + std::to_string(order)},
            {"video_url", "https://www.youtube.com/watch?v=" + lessonId},
            {"price", price},
            {"sort_order", order}};
}

// Lessons 1..n in order, each of `price` points.
inline nlohmann::json Lessons(int n, int price = 10) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 1; i <= n; ++i) list.push_back(LessonJson(i, price));
    return list;
}

inline std::string Data(const nlohmann::json& data) { return nlohmann::json{{"data", data}}.dump(); }

class CourseFixture : public CatalogueFixture {
protected:
    CourseScreenManager& CourseScreen() { return CourseScreenManager::Instance(); }
    UserData& User() { return *NavigationController::Instance().userData; }
    BooleanVariable& SignedIn() { return *NavigationController::Instance().userAuthenticated; }

    // As a course item opens a course: the course is asked for, then the screen opens.
    void Open(const std::string& id) {
        CourseScreen().LoadCourse(id);
        GoTo("Course");
        Frame();
    }
    // Opens the course and answers its three requests.
    void Load(const std::string& id, int owned, const nlohmann::json& lessons, int balance = 100) {
        User().CurrencyBalance(balance);
        Open(id);
        Reply("/api/college/show_course/" + id, Data(CourseJson(id)));
        Reply("/api/college/user_course_lessons/" + id, Data(Lessons(owned)));
        Reply("/api/college/course_lessons/" + id, Data(lessons));
        ForgetToasts();
    }

    // The lesson items shown, in list order (items being destroyed are left out).
    std::vector<LessonItemController*> Items() {
        std::vector<LessonItemController*> out;
        for (SceneObject* child : CourseScreen().lessonsListUI->Children())
            if (!child->IsPendingDestroy())
                if (auto* c = child->GetComponent<LessonItemController>()) out.push_back(c);
        return out;
    }
    std::vector<LessonState> States() {
        std::vector<LessonState> out;
        for (auto* item : Items()) out.push_back(item->lessonState);
        return out;
    }
    // The tap on a lesson's button as the scene binds it (the button's click event).
    void TapLesson(std::size_t index) {
        auto items = Items();
        ASSERT_LT(index, items.size());
        items[index]->lessonButton->clickedEvent.Invoke();
        Frame();
    }
    bool Shown(const Ref<SceneObject>& object) { return object && object->ActiveInHierarchy(); }
    bool PanelShown() { return Shown(NotificationsManager::Instance().alertPanel); }
    std::size_t Requests(const std::string& path) { return http.Count(path); }
};
