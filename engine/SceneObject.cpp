/*
 * Holds one object's place in the tree: its children, its components and whether it is active. An
 * object is active in the hierarchy when its own flag is set and its parent is active too;
 * SetActive and SetParent recompute this through RefreshActive, which passes a change to the
 * scene's lifecycle steps and then down to the children. Siblings are owned by their parent's
 * list, or by the scene's roots when there is no parent.
 */
#include "engine/SceneObject.h"

#include <algorithm>
#include <iterator>

#include "engine/Scene.h"

SceneObject::SceneObject(Scene& scene, std::string name) : scene(scene), name(std::move(name)), rect(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetActive(bool value) {
    if (activeSelf == value) return;
    activeSelf = value;
    scene.MarkChanged();
    RefreshActive(parent ? parent->activeInHierarchy : true);
}

void SceneObject::SetClipsChildren(bool value) {
    clipsChildren = value;
    scene.MarkChanged();
}

void SceneObject::RefreshActive(bool parentActive) {
    bool now = parentActive && activeSelf;
    // Children depend only on this object's state, so an unchanged result needs no walk down.
    if (now == activeInHierarchy) return;
    activeInHierarchy = now;
    // Index loops: a lifecycle step may add components or children.
    for (std::size_t i = 0; i < components.size(); ++i) {
        Component& c = *components[i];
        if (now)
            scene.ActivateComponent(c);
        else
            scene.DeactivateComponent(c);
        // The nested call has already notified the components and children of the newer state;
        // going on would pass them the old one.
        if (activeInHierarchy != now) return;  // a step turned this object over again
    }
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->RefreshActive(activeInHierarchy);
}

std::vector<SceneObject*> SceneObject::Children() const {
    std::vector<SceneObject*> out;
    out.reserve(children.size());
    for (auto& c : children) out.push_back(c.get());
    return out;
}

SceneObject* SceneObject::FindChild(const std::string& childName) const {
    for (auto& c : children)
        if (c->name == childName && !c->pendingDestroy) return c.get();
    return nullptr;
}

SceneObject* SceneObject::FindDescendant(const std::string& descendantName) const {
    for (auto& c : children) {
        if (c->pendingDestroy) continue;
        // Each branch is searched to its end before the next, so a match deep under the first
        // child wins over a second child of that name.
        if (c->name == descendantName) return c.get();
        if (SceneObject* found = c->FindDescendant(descendantName)) return found;
    }
    return nullptr;
}

SceneObject& SceneObject::CreateChild(std::string childName) { return scene.CreateObject(std::move(childName), this); }

void SceneObject::SetParent(SceneObject* newParent) {
    if (newParent == parent) return;
    // Moving an object under itself or its own descendant would cut the loop off from the roots,
    // so the call is ignored.
    if (newParent && (newParent == this || newParent->IsDescendantOf(*this))) return;
    auto& from = parent ? parent->children : scene.roots;
    // Searched from the end: the last children are the ones most often moved away.
    auto found = std::find_if(from.rbegin(), from.rend(), [this](auto& p) { return p.get() == this; });
    if (found == from.rend()) return;
    auto it = std::next(found).base();
    // Ownership is taken out before the erase, which would otherwise delete this object.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    parent = newParent;
    (newParent ? newParent->children : scene.roots).push_back(std::move(self));
    scene.MarkChanged();
    RefreshActive(parent ? parent->activeInHierarchy : true);
}

std::size_t SceneObject::SiblingIndex() const {
    auto& list = parent ? parent->children : scene.roots;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    return 0;
}

void SceneObject::SetSiblingIndex(std::size_t index) {
    auto& list = parent ? parent->children : scene.roots;
    std::size_t current = SiblingIndex();
    // The index is the final position: in [A, B, C], moving A to 9 clamps to 2, the erase leaves
    // [B, C] and the insert gives [B, C, A].
    index = std::min(index, list.size() - 1);
    if (current == index) return;
    auto self = std::move(list[current]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(current));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
    scene.MarkChanged();
}

bool SceneObject::IsDescendantOf(const SceneObject& other) const {
    for (const SceneObject* o = parent; o; o = o->parent)
        if (o == &other) return true;
    return false;
}

void SceneObject::AttachComponent(std::unique_ptr<Component> component, bool updates) {
    component->owner = this;
    Component& ref = *component;
    // Room for a few at once: the smallest block the allocator hands out holds three
    // pointers, and most objects carry two to five components.
    if (components.empty()) components.reserve(smallListCapacity);
    // Stored, with its owner set, before the scene is told, since that may run Awake at once and
    // Awake may look at its object.
    components.push_back(std::move(component));
    scene.OnComponentAttached(ref, updates);
}
