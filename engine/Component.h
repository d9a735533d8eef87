#pragma once
// Base of everything placed on a scene object. The engine calls the lifecycle steps:
// Awake when the component comes alive, OnEnable/OnDisable as it turns on and off,
// Start once before its first frame, Update every frame, OnDestroy when it is removed.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Ref.h"
#include "engine/Routine.h"

class SceneObject;
class Scene;
class Engine;
class Component;

// Whether `component` may be a T: false only when T is of a marked kind the component is
// not of, so the caller's dynamic_cast can be skipped.
template <typename T>
bool MayBeA(const Component& component);

// Kinds searched for often across many objects: the layout and dialog searches of the
// whole scene on every changed frame, and a control's search for the receivers of its
// colour. Their own constructors mark them, so a search passes over every other
// component without a dynamic_cast.
enum class ComponentKind : std::uint8_t { none = 0, layoutElement = 1, semantics = 2, colorReceiver = 4 };

class Component {
public:
    // The kind a search for this class (or one derived from it) may skip by.
    static constexpr ComponentKind componentKind = ComponentKind::none;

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

    // Made when first asked for: most components are never held by a reference.
    const std::shared_ptr<LifeToken>& Life() const {
        if (!life) life = std::make_shared<LifeToken>();
        return life;
    }

    bool HasKind(ComponentKind kind) const { return (kinds & static_cast<std::uint8_t>(kind)) != 0; }

protected:
    void MarkKind(ComponentKind kind) { kinds |= static_cast<std::uint8_t>(kind); }

private:
    friend class SceneObject;
    friend class Scene;

    SceneObject* owner = nullptr;
    mutable std::shared_ptr<LifeToken> life;
    bool enabled = true;
    bool awoken = false;
    bool started = false;
    bool enableNotified = false;
    bool startQueued = false;
    bool pendingDestroy = false;
    std::uint8_t kinds = 0;
    // Place in the scene's update list, so tearing down needs no search of it.
    static constexpr std::size_t noUpdateSlot = static_cast<std::size_t>(-1);
    std::size_t updateSlot = noUpdateSlot;
    // Place in the scene's start queue while queued, so a removed component leaves it.
    std::size_t startSlot = noUpdateSlot;
};

template <typename T>
bool MayBeA(const Component& component) {
    if constexpr (requires { T::componentKind; }) {
        if constexpr (T::componentKind != ComponentKind::none) return component.HasKind(T::componentKind);
    }
    return true;
}
