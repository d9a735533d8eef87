#pragma once
// The home screen's three course sections (featured, top selling, new), each filled by
// its own request; the three run side by side.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/catalogue/Course.h"
#include "engine/Ref.h"
#include "engine/Singleton.h"

struct ServerReply;
class ItemPool;
class SceneObject;

class HomeScreenManager final : public Singleton<HomeScreenManager> {
public:
    Ref<SceneObject> featuredListUI;
    Ref<SceneObject> recentListUI;
    Ref<SceneObject> topSellingListUI;
    // Name of the item template on the item pool (an item with a CourseItemController).
    std::string courseItem = "CourseItem";
    // The scene's item pool; looked up in the scene when unset.
    Ref<ItemPool> itemPool;

    void LoadAllSections();
    void ClearScreen();

    void LoadCourses(const Ref<SceneObject>& selectedList, const std::string& requestUrl);
    void RequestCoursesData(const Ref<SceneObject>& selectedList, const std::string& requestUrl);
    void OnCoursesLoaded(const ServerReply& reply, const Ref<SceneObject>& selectedList);
    void DisplayCourses(SceneObject& uiList, const std::vector<Course>& courses);

private:
    // The latest request of each list; a reply to an older one is treated as late.
    std::map<const SceneObject*, std::uint64_t> latestRequest;
    std::uint64_t requestSerial = 0;
};
