#include "app/catalogue/TopicItemController.h"

#include "app/catalogue/CoursesManager.h"
#include "app/core/UIManager.h"
#include "engine/ui/Text.h"

void TopicItemController::UpdateDetails(const Topic& newTopic) {
    topic = newTopic;
    if (Text* name = topicName.Get()) name->SetText(topic.name);
}

void TopicItemController::OpenTopicCourses() {
    const std::string id = topic.id;
    // Leaving the topics screen gives this item back to the pool.
    UIManager::Instance().GoToScreen("Courses");
    CoursesManager::Instance().LoadTopicCourses(id);
}
