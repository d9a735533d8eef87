#pragma once
// Reusable list items. Take gives an item made from a named template (reusing one given
// back earlier); GiveBack deactivates it and keeps it for the next Take.

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Scene.h"

// Components on a pooled item that want to reset themselves when it goes back.
class IPoolable {
public:
    virtual ~IPoolable() = default;
    virtual void OnTakenFromPool() {}
    virtual void OnReturnedToPool() {}
};

// Marks an item as taken from a pool, with the template it was made from.
class PooledItem : public Component {
public:
    explicit PooledItem(std::string templateName) : templateName(std::move(templateName)) {}
    const std::string templateName;
    bool taken = false;
};

class ItemPool : public Component {
public:
    void RegisterTemplate(const std::string& name, ObjectTemplate build);
    bool HasTemplate(const std::string& name) const { return templates.count(name) != 0; }

    // None when no template bears the name.
    SceneObject* Take(const std::string& templateName, SceneObject& parent);
    // Items not taken from this pool are left alone.
    void GiveBack(SceneObject& item);
    // Every taken item directly under `list`.
    void GiveBackChildrenOf(SceneObject& list);
    void GiveBackAll();

    std::vector<SceneObject*> TakenItems() const;
    std::size_t FreeCount(const std::string& templateName) const;
    std::size_t CreatedCount() const { return created; }

    void Awake() override;

private:
    SceneObject& Storage();

    std::map<std::string, ObjectTemplate> templates;
    std::map<std::string, std::vector<Ref<SceneObject>>> free;
    std::vector<Ref<SceneObject>> taken;
    Ref<SceneObject> storage;
    std::size_t created = 0;
};
