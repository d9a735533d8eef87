/*
 * Fetches a list of courses, keeps the last one read, and shows it in the scene with an optional
 * search by name. The load methods clear the lists and send a request; the reply arrives later in
 * OnCoursesLoaded, which replaces `courses` and fills the list from pooled items. Filling only
 * appends, so the lists have to be cleared beforehand, as the loads and the search do. The request
 * serial ties a reply to the newest request, whichever kind that was.
 */
#include "app/catalogue/CoursesManager.h"

#include <exception>

#include "app/catalogue/CourseItemController.h"
#include "app/catalogue/ListItems.h"
#include "app/catalogue/RecordReader.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "engine/SceneObject.h"
#include "engine/ui/TextInput.h"
#include "platform/http/Url.h"
#include "platform/system/Log.h"
#include "platform/http/HttpClient.h"

void CoursesManager::LoadTopicCourses(const std::string& topicId) {
    UIManager::Instance().EnableLoader(false);
    lastVisitedTopicId = topicId;
    UIManager::Instance().ClearAllLists();
    RequestCoursesData(topicId);
}

void CoursesManager::LoadUserCourses() {
    UIManager::Instance().EnableLoader(false);
    UIManager::Instance().ClearAllLists();
    RequestUserCoursesData();
}

std::string CoursesManager::GetLastVisitedTopicId() const { return lastVisitedTopicId; }

void CoursesManager::ClearScreen() { UIManager::Instance().ClearAllLists(); }

// The id is encoded as one path segment, so a "/" inside it cannot add a level to the address.
void CoursesManager::RequestCoursesData(const std::string& topicId) {
    SendCoursesRequest("/api/college/topic_courses/" + PercentEncodePathSegment(topicId), Authorization::none);
}

void CoursesManager::RequestUserCoursesData() { SendCoursesRequest("/api/college/user_courses", Authorization::bearer); }

void CoursesManager::SendCoursesRequest(const std::string& path, Authorization authorization) {
    // The reply may come after this object is gone, so the callback holds a Ref and tests it
    // instead of using `this`.
    Ref<CoursesManager> self(this);
    // If request 2 is sent before reply 1 arrives, that reply carries 1 while requestSerial is 2,
    // and it is dropped without touching the courses or the loader.
    const std::uint64_t serial = ++requestSerial;
    const bool sent = SendServerGet(path, authorization, [self, serial](const ServerReply& reply) {
        CoursesManager* manager = self.Get();
        if (manager && serial == manager->requestSerial) manager->OnCoursesLoaded(reply);
    });
    if (!sent) NotificationsManager::Instance().ShowAlert(Texts::genericFailure, Texts::warningTitle, Texts::okButton);
}

void CoursesManager::OnCoursesLoaded(const ServerReply& reply) {
    // After a change of screen the reply is ignored: `courses` keeps its old content and the
    // loader is left alone.
    if (NavigationController::Instance().CurrentScreenName() != "Courses") return;
    try {
        auto read = reply.response ? ReadRecordList<Course>(std::string_view(reply.response->body))
                                    : RecordList<Course>{RecordData::failed, {}, UnreadableReply(reply)};
        if (read.Failed()) {
            // Nothing changes and the loader stays until the next load or screen change.
            LogWarning("Courses reply not read: " + read.error);
            return;
        }
        // A reply that neither failed nor converted leaves `courses` and the list as they are, but
        // still hides the loader below.
        if (read.Converted()) {
            courses = std::move(read.records);
            DisplayCourses();
        }
    } catch (const std::exception& e) {
        LogError(std::string("Courses reply failed: ") + e.what());
        return;
    }
    UIManager::Instance().DisableLoader();
}

void CoursesManager::DisplayCourses() { DisplayCourses(courses); }

void CoursesManager::DisplayCourses(const std::vector<Course>& shown) {
    SceneObject* list = coursesListUI.Get();
    if (!list) return;
    for (const Course& course : shown) {
        SceneObject* item = TakeListItem(itemPool, courseItem, *list);
        // Without an item the filling stops; the courses already shown stay in the list.
        if (!item) return;
        if (auto* controller = item->GetComponent<CourseItemController>()) controller->UpdateDetails(course);
    }
}

// A missing input counts as empty text, which shows all courses again.
void CoursesManager::SearchCourses(TextInput* searchInput) {
    UIManager::Instance().ClearAllLists();
    const std::string text = searchInput ? searchInput->GetText() : std::string();
    if (text.empty()) {
        DisplayCourses();
        return;
    }
    // Ordinal and case-sensitive: UTF-8 bytes match exactly when the characters do.
    std::vector<Course> found;
    // Matches are copied and `courses` stays whole, so each search starts from the full list.
    // "art" finds "Martial arts" but not "Art history".
    for (const Course& course : courses)
        if (course.name.find(text) != std::string::npos) found.push_back(course);
    // When nothing matches, the full list is shown rather than an empty one.
    DisplayCourses(found.empty() ? courses : found);
}
