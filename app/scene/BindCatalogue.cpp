/*
 * Connects the home, topics and courses managers to their lists and to the shared item pool, and
 * the search field to the course search. It also adds to the item extras the functions that give a
 * topic or course item its controller; they run later, when an item is made, and find the item's
 * named children then.
 */
#include "app/scene/Bindings.h"

#include "app/catalogue/CourseItemController.h"
#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/HomeScreenManager.h"
#include "app/catalogue/TopicItemController.h"
#include "app/catalogue/TopicsManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"

namespace {

// Gives null both when the child is missing and when it lacks the component.
template <typename T>
T* ComponentOfChild(SceneObject& item, const char* name) {
    SceneObject* child = item.FindDescendant(name);
    return child ? child->GetComponent<T>() : nullptr;
}

// The spinner sits beside the picture, tagged "Spinner".
SceneObject* SpinnerBeside(SceneObject* picture) {
    SceneObject* parent = picture ? picture->Parent() : nullptr;
    if (!parent) return nullptr;
    // The first tagged sibling wins; the picture itself is passed over even if it has the tag.
    for (SceneObject* sibling : parent->Children())
        if (sibling != picture && sibling->Tag() == "Spinner") return sibling;
    return nullptr;
}

void AddTopicItemController(SceneObject& item) {
    auto& controller = item.AddComponent<TopicItemController>();
    controller.topicName = ComponentOfChild<Text>(item, "TopicName");
    if (auto* tap = item.GetComponent<TapHandler>()) {
        // The listener keeps a Ref, so a tap after the controller is gone does nothing.
        Ref<TopicItemController> ref(&controller);
        tap->onTap.AddSceneListener([ref] {
            if (TopicItemController* c = ref.Get()) c->OpenTopicCourses();
        });
    }
}

void AddCourseItemController(SceneObject& item) {
    auto& controller = item.AddComponent<CourseItemController>();
    controller.courseName = ComponentOfChild<Text>(item, "CourseName");
    // The picture object is kept because both the image component and the spinner beside it are
    // reached from it.
    SceneObject* picture = item.FindDescendant("CourseImage");
    controller.courseImage = picture ? picture->GetComponent<TextureImage>() : nullptr;
    controller.imageSpinner = SpinnerBeside(picture);
    if (auto* tap = item.GetComponent<TapHandler>()) {
        Ref<CourseItemController> ref(&controller);
        tap->onTap.AddSceneListener([ref] {
            if (CourseItemController* c = ref.Get()) c->OpenCourse();
        });
    }
}

void SearchWith(const Ref<TextInput>& input) {
    // The instance is checked first, so a search that arrives when no courses manager is live is
    // dropped.
    if (CoursesManager* courses = CoursesManager::LiveInstance()) courses->SearchCourses(input.Get());
}

}  // namespace

void BindCatalogue(AppSceneObjects& o) {
    if (HomeScreenManager* home = o.homeScreenManager.Get()) {
        home->featuredListUI = o.featuredList;
        home->recentListUI = o.recentList;
        home->topSellingListUI = o.topSellingList;
        home->courseItem = AppSceneObjects::courseItemName;
        home->itemPool = o.itemPool;
    }
    if (TopicsManager* topics = o.topicsManager.Get()) {
        topics->topicsListUI = o.topicsList;
        topics->topicItem = AppSceneObjects::topicItemName;
        topics->itemPool = o.itemPool;
    }
    if (CoursesManager* courses = o.coursesManager.Get()) {
        courses->coursesListUI = o.coursesList;
        courses->courseItem = AppSceneObjects::courseItemName;
        courses->itemPool = o.itemPool;
    }

    // The search runs from the form's button and when editing ends (the keyboard's enter).
    Ref<TextInput> searchInput = o.courseSearchInput;
    if (TapHandler* submit = o.courseSearchSubmitTap.Get()) submit->onTap.AddSceneListener([searchInput] { SearchWith(searchInput); });
    // The text passed to the listener is ignored: both ways hand SearchCourses the field itself.
    if (TextInput* input = searchInput.Get())
        input->onEndEdit.AddSceneListener([searchInput](const std::string&) { SearchWith(searchInput); });

    // Only appended here: BuildAppScene joins the extras to the templates after the bindings have
    // run.
    o.topicItemExtras.push_back(AddTopicItemController);
    o.courseItemExtras.push_back(AddCourseItemController);
}
