#pragma once
// Owns the scene's root objects and runs the lifecycle steps of their components.
// Removals are deferred to the end of the frame so no traversal sees a tree change.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class Engine;

// A template builds a new object's components and children (a factory).
using ObjectTemplate = std::function<void(SceneObject&)>;

class Scene {
public:
    explicit Scene(Engine* engine = nullptr);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene that manager lookups search: the most recently created one still alive.
    static Scene* Current();

    Engine* GetEngine() const { return engine; }

    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    SceneObject& Instantiate(const ObjectTemplate& objectTemplate, std::string name, SceneObject* parent = nullptr);
    // Takes effect at the end of the frame.
    void Destroy(SceneObject& object);
    void Destroy(Component& component);
    // Builds the scene with come-alive steps held back, then runs them in creation order,
    // so every reference set while building is in place when the first one runs.
    void Load(const std::function<void(Scene&)>& build);
    bool IsLoading() const { return loading; }
    // Runs a component's come-alive step now, even while loading.
    void AwakeNow(Component& component);

    std::vector<SceneObject*> Roots() const;
    std::size_t RootCount() const { return roots.size(); }
    SceneObject& Root(std::size_t i) const { return *roots[i]; }

    // Components of a kind on active objects, enabled ones only, in tree order.
    template <typename T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    template <typename T>
    T* FindObjectOfType(bool includeInactive = false) const;
    // First object of that name in tree order (active ones only unless asked).
    SceneObject* Find(const std::string& name, bool includeInactive = false) const;
    std::vector<SceneObject*> FindAll(const std::string& name, bool includeInactive = false) const;
    // Every object in tree order (parents before children, earlier siblings first).
    void ForEachObject(const std::function<void(SceneObject&)>& visit, bool includeInactive = true) const;

    Vec2 ScreenSize() const { return screenSize; }
    void SetScreenSize(Vec2 size);

    // Counts visible changes, so a renderer can skip unchanged frames.
    void MarkChanged() { ++changeCount; }
    std::uint64_t ChangeCount() const { return changeCount; }

    // Frame steps, run by the engine.
    void RunStarts();
    void RunUpdates();
    void FlushDestroyed();
    std::size_t UpdatableCount() const { return updatables.size(); }

private:
    friend class SceneObject;
    friend class Component;

    void OnComponentAttached(Component& component, bool updates);
    void ActivateComponent(Component& component);
    void DeactivateComponent(Component& component);
    void TearDown(SceneObject& object);
    void TearDownComponent(Component& component);
    void MarkPending(SceneObject& object);
    template <typename T>
    static void Collect(const SceneObject& object, std::vector<T*>& out, bool includeInactive, bool firstOnly);

    Engine* engine;
    Scene* previous = nullptr;
    std::vector<std::unique_ptr<SceneObject>> roots;
    std::vector<Component*> updatables;
    // Removed components are taken out (their slot emptied), so plain pointers serve.
    std::vector<Component*> startQueue;
    std::vector<Ref<Component>> pendingAwake;
    std::vector<Ref<SceneObject>> destroyQueue;
    std::vector<Ref<Component>> componentDestroyQueue;
    Vec2 screenSize{360, 640};
    std::uint64_t changeCount = 1;
    bool loading = false;
    bool tearingDown = false;
};

template <typename T>
void Scene::Collect(const SceneObject& object, std::vector<T*>& out, bool includeInactive, bool firstOnly) {
    if (object.pendingDestroy) return;
    if (!includeInactive && !object.activeInHierarchy) return;
    for (auto& c : object.components) {
        if (c->pendingDestroy) continue;
        if (!includeInactive && !c->enabled) continue;
        if (!MayBeA<T>(*c)) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (auto& child : object.children) {
        Collect(*child, out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <typename T>
std::vector<T*> Scene::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto& root : roots) Collect(*root, out, includeInactive, false);
    return out;
}

template <typename T>
T* Scene::FindObjectOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto& root : roots) {
        Collect(*root, out, includeInactive, true);
        if (!out.empty()) return out.front();
    }
    return nullptr;
}
