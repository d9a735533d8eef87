#pragma once
// The topics screen: requests every topic and lists them.

#include <cstdint>
#include <string>
#include <vector>

#include "app/catalogue/Topic.h"
#include "engine/Ref.h"
#include "engine/Singleton.h"

struct ServerReply;
class ItemPool;
class SceneObject;

class TopicsManager final : public Singleton<TopicsManager> {
public:
    Ref<SceneObject> topicsListUI;
    // Name of the item template on the item pool (an item with a TopicItemController).
    std::string topicItem = "TopicItem";
    std::vector<Topic> topics;
    // The scene's item pool; looked up in the scene when unset.
    Ref<ItemPool> itemPool;

    void LoadTopicsList();
    void ClearScreen();

    void RequestTopicsData();
    void OnTopicsFinished(const ServerReply& reply);
    void DisplayTopics();

private:
    // A reply to a request that a newer one has replaced is treated as late.
    std::uint64_t requestSerial = 0;
};
