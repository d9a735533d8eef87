#pragma once
// A topic in the topics list; a tap opens the courses screen with the topic's courses.

#include "app/catalogue/Topic.h"
#include "engine/Component.h"
#include "engine/Ref.h"

class Text;

class TopicItemController final : public Component {
public:
    Ref<Text> topicName;
    // Kept after the item goes back to the pool.
    Topic topic;

    void UpdateDetails(const Topic& newTopic);
    void OpenTopicCourses();
};
