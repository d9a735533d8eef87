/*
 * Hands catalogue lists their rows from the item pool and words the log reason for unreadable
 * replies.
 */
#include "app/catalogue/ListItems.h"

#include "app/core/ServerRequest.h"
#include "engine/ItemPool.h"
#include "engine/Scene.h"
#include "platform/system/Log.h"

SceneObject* TakeListItem(Ref<ItemPool>& pool, const std::string& templateName, SceneObject& list) {
    // The pool found is stored in the caller's own reference, so later calls skip the scene search
    // while it stays set.
    if (!pool) pool.Reset(list.GetScene().FindObjectOfType<ItemPool>(true));
    ItemPool* items = pool.Get();
    if (!items) {
        LogError("List item " + templateName + " not shown: the scene has no item pool");
        return nullptr;
    }
    SceneObject* item = items->Take(templateName, list);
    if (!item) LogError("List item not shown: no item template " + templateName);
    return item;
}

std::string UnreadableReply(const ServerReply& reply) {
    return reply.response ? "the body is no JSON object" : "no reply";
}
