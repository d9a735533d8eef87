/*
 * Fills the topics screen from the server. A load clears the lists, sends the request, turns the
 * reply into Topic records and places one pooled item per record. The reply arrives through a
 * callback, so a request number and the current screen name decide whether it may still change the
 * list.
 */
#include "app/catalogue/TopicsManager.h"

#include <exception>

#include "app/catalogue/ListItems.h"
#include "app/catalogue/RecordReader.h"
#include "app/catalogue/TopicItemController.h"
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

void TopicsManager::LoadTopicsList() {
    UIManager::Instance().EnableLoader(false);
    ClearScreen();
    RequestTopicsData();
}

void TopicsManager::ClearScreen() { UIManager::Instance().ClearAllLists(); }

void TopicsManager::RequestTopicsData() {
    Ref<TopicsManager> self(this);
    // Each request captures its own number. After two loads the numbers are 1 and 2, so reply 1
    // finds requestSerial at 2 and is not displayed.
    const std::uint64_t serial = ++requestSerial;
    const bool sent = SendServerGet("/api/college/topics", Authorization::none, [self, serial](const ServerReply& reply) {
        TopicsManager* manager = self.Get();
        if (!manager) return;
        if (serial == manager->requestSerial)
            manager->OnTopicsFinished(reply);
        else
            UIManager::Instance().DisableLoader();  // superseded: like a late reply, it only hides the loader
    });
    if (!sent) ShowGenericFailure();
}

void TopicsManager::OnTopicsFinished(const ServerReply& reply) {
    try {
        if (NavigationController::Instance().CurrentScreenName() == "Topics") {
            // A reply without a response becomes a failed read, so it takes the same log and alert
            // path as an unreadable body.
            auto read = reply.response ? ReadRecordList<Topic>(std::string_view(reply.response->body))
                                        : RecordList<Topic>{RecordData::failed, {}, UnreadableReply(reply)};
            // Absent data matches neither branch: topics keeps its old records and nothing is
            // drawn.
            if (read.Failed()) {
                LogWarning("Topics reply not read: " + read.error);
                ShowGenericFailure();
            } else if (read.Converted()) {
                topics = std::move(read.records);
                DisplayTopics();
            }
        }
    } catch (const std::exception& e) {
        LogError(std::string("Topics reply failed: ") + e.what());
        ShowGenericFailure();
    }
    // Runs after success, failure, a caught exception or a changed screen alike.
    UIManager::Instance().DisableLoader();
}

void TopicsManager::DisplayTopics() {
    SceneObject* list = topicsListUI.Get();
    if (!list) return;
    for (const Topic& topic : topics) {
        SceneObject* item = TakeListItem(itemPool, topicItem, *list);
        if (!item) return;
        if (auto* controller = item->GetComponent<TopicItemController>()) controller->UpdateDetails(topic);
    }
}
