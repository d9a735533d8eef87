/*
 * Lends out items built from templates and keeps returned ones, deactivated, under a storage child
 * for reuse. An item moves between the free list of its template and the taken list, and its
 * PooledItem marker says which side it is on. Both lists hold Refs, so items destroyed elsewhere
 * show up as empty references and are skipped.
 */
#include "engine/ItemPool.h"

#include <algorithm>
#include <iterator>

void ItemPool::Awake() { Storage(); }

SceneObject& ItemPool::Storage() {
    // Made again if the storage object has been destroyed, so callers can rely on getting one.
    if (SceneObject* s = storage.Get()) return *s;
    SceneObject& s = Object().CreateChild("PoolStorage");
    s.SetActive(false);
    storage.Reset(&s);
    return s;
}

void ItemPool::RegisterTemplate(const std::string& name, ObjectTemplate build) { templates[name] = std::move(build); }

SceneObject* ItemPool::Take(const std::string& templateName, SceneObject& parent) {
    auto t = templates.find(templateName);
    if (t == templates.end()) return nullptr;
    SceneObject* item = nullptr;
    auto& spare = free[templateName];
    // Drops references to destroyed spares until a live one turns up; if none does, a new item is
    // built.
    while (!spare.empty() && !item) {
        item = spare.back().Get();
        spare.pop_back();
    }
    if (item) {
        item->SetParent(&parent);
        item->SetActive(true);
    } else {
        item = &GetScene().Instantiate(t->second, templateName, &parent);
        item->AddComponent<PooledItem>(templateName);
        ++created;
    }
    // Set before the callbacks, so a component that looks at the marker already sees the item as
    // taken.
    item->GetComponent<PooledItem>()->taken = true;
    taken.emplace_back(item);
    for (auto* p : item->GetComponentsInChildren<IPoolable>(true)) p->OnTakenFromPool();
    return item;
}

void ItemPool::GiveBack(SceneObject& item) {
    auto* marker = item.GetComponent<PooledItem>();
    // Giving the same item back twice stops here; otherwise it would enter the free list twice and
    // be lent to two users.
    if (!marker || !marker->taken) return;
    marker->taken = false;
    // Components reset while the item is still in its list; deactivation and the move to storage
    // follow.
    for (auto* p : item.GetComponentsInChildren<IPoolable>(true)) p->OnReturnedToPool();
    item.SetActive(false);
    item.SetParent(&Storage());
    free[marker->templateName].emplace_back(&item);
    // Searched from the newest: lists give their items back from the end, which keeps
    // emptying a long list linear.
    auto it = std::find_if(taken.rbegin(), taken.rend(), [&](const Ref<SceneObject>& r) { return r.Get() == &item; });
    // A reverse iterator's base is one past its element, hence the step: for the newest of three
    // items, next(it).base() points at index 2.
    if (it != taken.rend()) taken.erase(std::next(it).base());
}

void ItemPool::GiveBackChildrenOf(SceneObject& list) {
    // Works on a copy, because GiveBack moves items to another parent and so changes the child
    // list.
    std::vector<SceneObject*> children = list.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* marker = (*it)->GetComponent<PooledItem>(); marker && marker->taken) GiveBack(**it);
}

void ItemPool::GiveBackAll() {
    std::vector<SceneObject*> items = TakenItems();
    for (auto it = items.rbegin(); it != items.rend(); ++it) GiveBack(**it);
    // Items removed from the scene while taken leave empty references behind.
    std::erase_if(taken, [](const Ref<SceneObject>& r) { return !r; });
}

std::vector<SceneObject*> ItemPool::TakenItems() const {
    std::vector<SceneObject*> out;
    for (auto& r : taken)
        if (SceneObject* o = r.Get()) out.push_back(o);
    return out;
}

std::size_t ItemPool::FreeCount(const std::string& templateName) const {
    auto it = free.find(templateName);
    if (it == free.end()) return 0;
    // Spares destroyed while in storage are still listed but not counted.
    return static_cast<std::size_t>(std::count_if(it->second.begin(), it->second.end(), [](auto& r) { return bool(r); }));
}
