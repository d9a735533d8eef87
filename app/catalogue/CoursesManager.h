#pragma once
// The courses screen: a topic's courses or the signed-in user's own, narrowed by a
// search on course names.

#include <cstdint>
#include <string>
#include <vector>

#include "app/catalogue/Course.h"
#include "app/core/ServerRequest.h"
#include "engine/Ref.h"
#include "engine/Singleton.h"

class ItemPool;
class SceneObject;
class TextInput;

class CoursesManager final : public Singleton<CoursesManager> {
public:
    Ref<SceneObject> coursesListUI;
    // Name of the item template on the item pool (an item with a CourseItemController).
    std::string courseItem = "CourseItem";
    // Courses of the last reply, whichever request it answered; the search works on it.
    std::vector<Course> courses;
    // Set only when a topic's courses are requested; never cleared.
    std::string lastVisitedTopicId;
    // The scene's item pool; looked up in the scene when unset.
    Ref<ItemPool> itemPool;

    void LoadTopicCourses(const std::string& topicId);
    void LoadUserCourses();
    std::string GetLastVisitedTopicId() const;
    void ClearScreen();
    void SearchCourses(TextInput* searchInput);

    void RequestCoursesData(const std::string& topicId);
    void RequestUserCoursesData();
    void OnCoursesLoaded(const ServerReply& reply);
    void DisplayCourses();
    void DisplayCourses(const std::vector<Course>& shown);

private:
    void SendCoursesRequest(const std::string& path, Authorization authorization);

    // A reply to a request that a newer one has replaced is ignored, as a late one is.
    std::uint64_t requestSerial = 0;
};
