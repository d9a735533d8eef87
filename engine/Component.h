#pragma once
// Base of everything placed on a scene object. The engine calls the lifecycle steps:
// Awake when the component comes alive, OnEnable/OnDisable as it turns on and off,
// Start once before its first frame, Update every frame, OnDestroy when it is removed.

#include <memory>
#include <vector>

#include "engine/Ref.h"
#include "engine/Routine.h"

class SceneObject;
class Scene;
class Engine;

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject& Object() const { return *owner; }
    bool IsAttached() const { return owner != nullptr; }
    Scene& GetScene() const;
    Engine& GetEngine() const;

    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool value);
    bool IsActiveAndEnabled() const;
    bool HasAwoken() const { return awoken; }
    bool HasStarted() const { return started; }

    template <typename T>
    T* GetComponent() const;

    // Routines stop when this component is removed or its object is deactivated.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);

    // Lifecycle steps: called by the engine only.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}

    const std::shared_ptr<LifeToken>& Life() const { return life; }

private:
    friend class SceneObject;
    friend class Scene;

    SceneObject* owner = nullptr;
    std::shared_ptr<LifeToken> life = std::make_shared<LifeToken>();
    bool enabled = true;
    bool awoken = false;
    bool started = false;
    bool enableNotified = false;
    bool startQueued = false;
    bool pendingDestroy = false;
    // Place in the scene's update list, so tearing down needs no search of it.
    static constexpr std::size_t noUpdateSlot = static_cast<std::size_t>(-1);
    std::size_t updateSlot = noUpdateSlot;
};
