#pragma once
// An object of the scene: a name, a tag, an active flag, a parent, ordered children,
// a layout rectangle and components. The parent owns its children; the object owns
// its components.

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/RectTransform.h"
#include "engine/Ref.h"

class Scene;

class SceneObject {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject();
    // Children and components point back to this address, so an object cannot be copied.
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    const std::string& Tag() const { return tag; }
    void SetTag(std::string value) { tag = std::move(value); }

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool value);

    // Whether children are clipped to this object's rectangle (drawing and hit tests).
    bool ClipsChildren() const { return clipsChildren; }
    void SetClipsChildren(bool value);

    SceneObject* Parent() const { return parent; }
    std::size_t ChildCount() const { return children.size(); }
    // There is no range check: index must be below ChildCount().
    SceneObject& Child(std::size_t index) const { return *children[index]; }
    // A snapshot that later tree changes do not alter, though its pointers do not keep the objects
    // alive.
    std::vector<SceneObject*> Children() const;
    SceneObject* FindChild(const std::string& childName) const;
    // First object of this name below this one (not itself), active or not, tree order.
    SceneObject* FindDescendant(const std::string& descendantName) const;
    SceneObject& CreateChild(std::string childName);
    // Moves this object under another parent (none: a root), at the end.
    void SetParent(SceneObject* newParent);
    std::size_t SiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    bool IsDescendantOf(const SceneObject& other) const;

    // On an active object outside Load, Awake has already run when this returns, so fields set
    // through the result come too late for it.
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args);
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    // This object first, then its descendants depth first.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object first, then its ancestors.
    template <typename T>
    T* GetComponentInParent() const;
    // Includes components pending destruction, unlike the typed lookups.
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

    RectTransform& Rect() { return rect; }
    const RectTransform& Rect() const { return rect; }
    Scene& GetScene() const { return scene; }
    bool IsPendingDestroy() const { return pendingDestroy; }
    // Made when first asked for: most objects are never held by a reference.
    const std::shared_ptr<LifeToken>& Life() const {
        if (!life) life = std::make_shared<LifeToken>();
        return life;
    }

    // First capacity of the lists of children and components.
    static constexpr std::size_t smallListCapacity = 3;

private:
    friend class Scene;

    void AttachComponent(std::unique_ptr<Component> component, bool updates);
    void RefreshActive(bool parentActive);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    Scene& scene;
    std::string name;
    std::string tag;
    SceneObject* parent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children;
    std::vector<std::unique_ptr<Component>> components;
    RectTransform rect;
    mutable std::shared_ptr<LifeToken> life;
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool clipsChildren = false;
    bool pendingDestroy = false;
};

// While T merely inherits Update, &T::Update has the type void (Component::*)(); an override in T,
// or in a class between the two, changes the class in that type. An override must stay public,
// since an inaccessible one makes the concept false and leaves the component out of updates.
template <typename T>
concept OverridesUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;

template <typename T, typename... Args>
T& SceneObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    // Taken before the move; the component keeps its heap address when ownership passes on.
    T& ref = *component;
    AttachComponent(std::move(component), OverridesUpdate<T>);
    return ref;
}

template <typename T>
T* SceneObject::GetComponent() const {
    for (auto& c : components)
        if (auto* t = MayBeA<T>(*c) ? dynamic_cast<T*>(c.get()) : nullptr; t && !c->pendingDestroy) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components)
        if (auto* t = MayBeA<T>(*c) ? dynamic_cast<T*>(c.get()) : nullptr; t && !c->pendingDestroy) out.push_back(t);
    return out;
}

template <typename T>
void SceneObject::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (!includeInactive && !activeInHierarchy) return;
    for (auto& c : components) {
        if (auto* t = MayBeA<T>(*c) ? dynamic_cast<T*>(c.get()) : nullptr; t && !c->pendingDestroy) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (auto& child : children) {
        child->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <typename T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <typename T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

// Active flags are not checked, so an inactive ancestor can supply the result.
template <typename T>
T* SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent)
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

// Defined here because the body needs the complete SceneObject. It also needs an owner, which a
// component lacks in its constructor.
template <typename T>
T* Component::GetComponent() const {
    return owner->GetComponent<T>();
}
