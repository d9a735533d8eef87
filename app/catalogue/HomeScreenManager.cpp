/*
 * Fills the home screen's three course sections, each from its own server request. LoadCourses
 * empties one list and sends its request; the reply comes back with that list to OnCoursesLoaded,
 * which reads the records and has DisplayCourses add pooled items. The requests run side by side,
 * and latestRequest remembers the newest serial for each list, so reloading one section does not
 * discard the replies for the others.
 */
#include "app/catalogue/HomeScreenManager.h"

#include <exception>

#include "app/catalogue/CourseItemController.h"
#include "app/catalogue/ListItems.h"
#include "app/catalogue/RecordReader.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/ServerRequest.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "engine/SceneObject.h"
#include "platform/system/Log.h"
#include "platform/http/HttpClient.h"

namespace {
void ShowGenericFailure() {
    NotificationsManager::Instance().ShowAlert(Texts::genericFailure, Texts::warningTitle, Texts::okButton);
}
}  // namespace

void HomeScreenManager::LoadAllSections() {
    UIManager::Instance().EnableLoader(true);
    LoadCourses(featuredListUI, "featured_courses");
    LoadCourses(topSellingListUI, "top_selling_courses");
    LoadCourses(recentListUI, "new_courses");
}

void HomeScreenManager::ClearScreen() { UIManager::Instance().ClearAllLists(); }

// Only this section's list is emptied; the other sections keep their items while it reloads.
void HomeScreenManager::LoadCourses(const Ref<SceneObject>& selectedList, const std::string& requestUrl) {
    if (SceneObject* list = selectedList.Get()) UIManager::Instance().ClearList(*list);
    RequestCoursesData(selectedList, requestUrl);
}

void HomeScreenManager::RequestCoursesData(const Ref<SceneObject>& selectedList, const std::string& requestUrl) {
    Ref<HomeScreenManager> self(this);
    const std::uint64_t serial = ++requestSerial;
    // Recorded before sending, so the callback finds it. If the three sections take serials 1, 2
    // and 3 and the first is reloaded as 4, reply 1 no longer matches its list's entry, while
    // replies 2 and 3 still do.
    latestRequest[selectedList.Get()] = serial;
    const bool sent = SendServerGet(
        "/api/college/" + requestUrl, Authorization::none, [self, selectedList, serial](const ServerReply& reply) {
            HomeScreenManager* manager = self.Get();
            if (!manager) return;
            if (manager->latestRequest[selectedList.Get()] == serial)
                manager->OnCoursesLoaded(reply, selectedList);
            else
                UIManager::Instance().DisableLoader();  // superseded: like a late reply, it only hides the loader
        });
    if (!sent) {
        ShowGenericFailure();
        // No reply will come to hide the blocking loader.
        UIManager::Instance().DisableLoader();
    }
}

void HomeScreenManager::OnCoursesLoaded(const ServerReply& reply, const Ref<SceneObject>& selectedList) {
    try {
        // On another screen the reply is dropped without an alert, but control still reaches the
        // end, where the loader is hidden.
        if (NavigationController::Instance().CurrentScreenName() == "Home") {
            auto read = reply.response ? ReadRecordList<Course>(std::string_view(reply.response->body))
                                        : RecordList<Course>{RecordData::failed, {}, UnreadableReply(reply)};
            if (read.Failed()) {
                LogWarning("Home section reply not read: " + read.error);
                ShowGenericFailure();
            } else if (read.Converted()) {
                // The list may have gone since the request was sent; the records are then
                // discarded.
                if (SceneObject* list = selectedList.Get()) DisplayCourses(*list, read.records);
            }
        }
    } catch (const std::exception& e) {
        LogError(std::string("Home section reply failed: ") + e.what());
        ShowGenericFailure();
    }
    // Every reply hides the loader: the first to arrive does so while the others may still run.
    UIManager::Instance().DisableLoader();
}

void HomeScreenManager::DisplayCourses(SceneObject& uiList, const std::vector<Course>& courses) {
    // With no courses the section's container is not switched on, so a section that has never had
    // any is not made visible here.
    if (courses.empty()) return;
    // The section container is three levels above its list; once shown it stays shown.
    SceneObject* container = uiList.Parent();
    // Parent() above was the first level. The loop climbs twice more, at levels 1 and 2, and stops
    // early if the chain of parents ends, in which case nothing is switched on.
    for (int level = 1; container && level < 3; ++level) container = container->Parent();
    if (container) container->SetActive(true);
    for (const Course& course : courses) {
        SceneObject* item = TakeListItem(itemPool, courseItem, uiList);
        // Ends the filling when no item can be had; those already added remain.
        if (!item) return;
        if (auto* controller = item->GetComponent<CourseItemController>()) controller->UpdateDetails(course);
    }
}
