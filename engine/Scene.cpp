/*
 * Keeps the tree of scene objects and drives their components through Awake, OnEnable, Start,
 * Update, OnDisable and OnDestroy. Attaching or activating a component leads to ActivateComponent,
 * which also queues its Start; RunStarts empties that queue, and RunUpdates calls the components
 * that have started. Destroy only marks and queues, and FlushDestroyed later tears down and frees.
 * Flags on each component record the steps already taken, so a repeated call doesn't run a step
 * twice.
 */
#include "engine/Scene.h"

#include <algorithm>

#include "engine/Engine.h"

namespace {
Scene* currentScene = nullptr;
}

Scene* Scene::Current() { return currentScene; }

// Scenes form a chain through previous: the newest becomes the current one, and its destructor
// hands that place back.
Scene::Scene(Engine* engine) : engine(engine), previous(currentScene) { currentScene = this; }

Scene::~Scene() {
    tearingDown = true;
    // The teardown steps run for all roots before the first object is freed, so they can still
    // reach the scene's other objects.
    for (auto& root : roots) TearDown(*root);
    roots.clear();
    if (currentScene == this) currentScene = previous;
}

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) {
    auto object = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *object;
    ref.parent = parent;
    ref.activeInHierarchy = parent ? parent->activeInHierarchy : true;
    auto& siblings = parent ? parent->children : roots;
    if (siblings.empty()) siblings.reserve(SceneObject::smallListCapacity);
    siblings.push_back(std::move(object));
    MarkChanged();
    return ref;
}

SceneObject& Scene::Instantiate(const ObjectTemplate& objectTemplate, std::string name, SceneObject* parent) {
    SceneObject& object = CreateObject(std::move(name), parent);
    if (objectTemplate) objectTemplate(object);
    return object;
}

// Marks the whole subtree at once, so lookups skip it from now on and a later Destroy on a child
// returns early: the top object's queue entry covers it.
void Scene::MarkPending(SceneObject& object) {
    object.pendingDestroy = true;
    for (auto& c : object.components) c->pendingDestroy = true;
    for (auto& child : object.children) MarkPending(*child);
}

void Scene::Destroy(SceneObject& object) {
    if (object.pendingDestroy) return;
    MarkPending(object);
    destroyQueue.emplace_back(&object);
}

void Scene::Destroy(Component& component) {
    if (component.pendingDestroy) return;
    component.pendingDestroy = true;
    componentDestroyQueue.emplace_back(&component);
}

void Scene::Load(const std::function<void(Scene&)>& build) {
    loading = true;
    build(*this);
    loading = false;
    auto pending = std::move(pendingAwake);
    pendingAwake.clear();
    // Each component gets Awake and OnEnable before the next one's turn. One on an inactive object
    // is passed over here and comes alive when RefreshActive activates that object.
    for (auto& ref : pending)
        if (Component* c = ref.Get(); c && c->owner->activeInHierarchy && !c->pendingDestroy) ActivateComponent(*c);
}

void Scene::AwakeNow(Component& component) {
    bool wasLoading = loading;
    // With the flag lifted, ActivateComponent runs the steps instead of queueing. The component
    // may still be in pendingAwake; its own flags keep Load from running them again.
    loading = false;
    if (component.owner->activeInHierarchy) ActivateComponent(component);
    loading = wasLoading;
}

void Scene::OnComponentAttached(Component& component, bool updates) {
    if (updates) {
        component.updateSlot = updatables.size();
        updatables.push_back(&component);
    }
    if (component.owner->activeInHierarchy) ActivateComponent(component);
}

void Scene::ActivateComponent(Component& c) {
    if (loading) {
        if (!c.awoken) pendingAwake.emplace_back(&c);
        return;
    }
    if (c.pendingDestroy) return;
    if (!c.awoken) {
        c.awoken = true;
        c.Awake();
    }
    // Tested after Awake, which runs even for a disabled component and may itself disable it,
    // deactivate its object or destroy it. The flag is set before OnEnable so a nested call can't
    // send it twice.
    if (c.enabled && c.owner->activeInHierarchy && !c.enableNotified && !c.pendingDestroy) {
        c.enableNotified = true;
        c.OnEnable();
    }
    if (!c.started && !c.startQueued && c.enableNotified) {
        c.startQueued = true;
        c.startSlot = startQueue.size();
        startQueue.push_back(&c);
    }
}

void Scene::DeactivateComponent(Component& c) {
    // Sent only to balance an earlier OnEnable. A queued start stays in the queue for RunStarts to
    // judge.
    if (c.enableNotified) {
        c.enableNotified = false;
        c.OnDisable();
    }
}

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    if (!owner) return;
    owner->GetScene().MarkChanged();
    // On an inactive object, or before Awake, storing the flag is enough: ActivateComponent reads
    // it when the component comes alive.
    if (!owner->ActiveInHierarchy() || !awoken) return;
    if (value)
        owner->GetScene().ActivateComponent(*this);
    else
        owner->GetScene().DeactivateComponent(*this);
}

bool Component::IsActiveAndEnabled() const { return enabled && owner && owner->ActiveInHierarchy() && !pendingDestroy; }

Scene& Component::GetScene() const { return owner->GetScene(); }

Engine& Component::GetEngine() const { return *owner->GetScene().GetEngine(); }

RoutineHandle Component::StartRoutine(Routine routine) {
    Engine* engine = owner->GetScene().GetEngine();
    if (!engine) return {};
    return engine->Routines().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) {
    if (Engine* engine = owner->GetScene().GetEngine()) engine->Routines().Stop(handle);
}

void Scene::RunStarts() {
    // Components that come alive during a start step start in the same pass.
    while (!startQueue.empty()) {
        auto queue = std::move(startQueue);
        startQueue.clear();
        // Nothing is removed during the pass (removals wait for the end of the frame), so
        // every pointer taken here stays good through it.
        for (Component* c : queue) {
            if (!c) continue;
            c->startQueued = false;
            // The slot was an index into the queue just moved out; in the new one it could name
            // another entry.
            c->startSlot = Component::noUpdateSlot;
            // A component disabled since it was queued is dropped; as startQueued is now false,
            // ActivateComponent queues it again once it is enabled.
            if (c->started || !c->IsActiveAndEnabled()) continue;
            c->started = true;
            c->Start();
        }
    }
}

void Scene::RunUpdates() {
    // Components attached by an Update lie beyond this count and wait for the next pass. Indexing
    // stays valid if the vector reallocates.
    const std::size_t count = updatables.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = updatables[i];
        if (c && c->started && c->enableNotified && !c->pendingDestroy) c->Update();
    }
}

void Scene::TearDownComponent(Component& c) {
    if (c.enableNotified) {
        c.enableNotified = false;
        c.OnDisable();
    }
    if (c.awoken) c.OnDestroy();
    if (engine) engine->Routines().StopAllOf(&c);
    // The entry is emptied, not erased, so the other components' slots still match.
    if (c.updateSlot < updatables.size() && updatables[c.updateSlot] == &c) updatables[c.updateSlot] = nullptr;
    c.updateSlot = Component::noUpdateSlot;
    if (c.startSlot < startQueue.size() && startQueue[c.startSlot] == &c) startQueue[c.startSlot] = nullptr;
    c.startSlot = Component::noUpdateSlot;
    c.startQueued = false;
}

void Scene::TearDown(SceneObject& object) {
    object.pendingDestroy = true;
    for (auto& c : object.components) {
        c->pendingDestroy = true;
        TearDownComponent(*c);
    }
    for (auto& child : object.children) TearDown(*child);
}

void Scene::FlushDestroyed() {
    bool removed = false;
    // OnDisable and OnDestroy may queue more removals, so passes repeat until both queues are
    // empty. A Ref reads as none when an earlier removal already freed its target.
    while (!destroyQueue.empty() || !componentDestroyQueue.empty()) {
        auto components = std::move(componentDestroyQueue);
        componentDestroyQueue.clear();
        for (auto& ref : components) {
            Component* c = ref.Get();
            if (!c) continue;
            TearDownComponent(*c);
            auto& list = c->owner->components;
            std::erase_if(list, [c](auto& p) { return p.get() == c; });
            removed = true;
        }
        auto objects = std::move(destroyQueue);
        destroyQueue.clear();
        for (auto& ref : objects) {
            SceneObject* o = ref.Get();
            if (!o) continue;
            TearDown(*o);
            // Searched from the end: a list cleared from its last item costs no shifting.
            auto& list = o->parent ? o->parent->children : roots;
            auto at = std::find_if(list.rbegin(), list.rend(), [o](auto& p) { return p.get() == o; });
            // base() of a reverse iterator lies one past its element, so it is advanced first: for
            // the last of 3 items this gives index 2.
            if (at != list.rend()) list.erase(std::next(at).base());
            removed = true;
        }
    }
    if (removed) {
        // Closes the gaps and renumbers: in [A, null, B], B goes from slot 2 to 1.
        std::erase(updatables, nullptr);
        for (std::size_t i = 0; i < updatables.size(); ++i) updatables[i]->updateSlot = i;
        MarkChanged();
    }
}

std::vector<SceneObject*> Scene::Roots() const {
    std::vector<SceneObject*> out;
    for (auto& r : roots) out.push_back(r.get());
    return out;
}

namespace {
void Visit(SceneObject& o, const std::function<void(SceneObject&)>& visit, bool includeInactive) {
    if (o.IsPendingDestroy() || (!includeInactive && !o.ActiveInHierarchy())) return;
    visit(o);
    // ChildCount is read each round, so children added by visit are walked too.
    for (std::size_t i = 0; i < o.ChildCount(); ++i) Visit(o.Child(i), visit, includeInactive);
}
}

void Scene::ForEachObject(const std::function<void(SceneObject&)>& visit, bool includeInactive) const {
    for (std::size_t i = 0; i < roots.size(); ++i) Visit(*roots[i], visit, includeInactive);
}

SceneObject* Scene::Find(const std::string& name, bool includeInactive) const {
    SceneObject* found = nullptr;
    ForEachObject(
        [&](SceneObject& o) {
            // Keeps the first match; the walk has no early exit and still covers the rest.
            if (!found && o.Name() == name) found = &o;
        },
        includeInactive);
    return found;
}

std::vector<SceneObject*> Scene::FindAll(const std::string& name, bool includeInactive) const {
    std::vector<SceneObject*> out;
    ForEachObject(
        [&](SceneObject& o) {
            if (o.Name() == name) out.push_back(&o);
        },
        includeInactive);
    return out;
}

void Scene::SetScreenSize(Vec2 size) {
    screenSize = size;
    MarkChanged();
}
