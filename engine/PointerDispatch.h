#pragma once
// Turns raw pointer input into handler calls: hit-tests the topmost raycast target,
// sends the press up to the first object that handles it, the release to the object
// that got the press, and the drag phases to the first object that handles drags.
// An object with a raycast target but no handlers (the input blocker) swallows taps.

#include <vector>

#include "engine/Math.h"
#include "engine/PointerEvents.h"
#include "engine/Ref.h"

class Scene;
class SceneObject;
class Component;

class PointerDispatch {
public:
    explicit PointerDispatch(Scene& scene) : scene(scene) {}

    void PointerDown(Vec2 position);
    void PointerMove(Vec2 position);
    void PointerUp(Vec2 position);
    void Scroll(Vec2 position, Vec2 delta);

    // The topmost active raycast target under the point, or none.
    SceneObject* HitTest(Vec2 position) const;
    bool IsPressed() const { return pressed; }
    bool IsDragging() const { return dragging; }

    // Movement beyond which a press becomes a drag, in logical units.
    float dragThreshold = 8;

    // Sends a step to the first object, from `start` up, with a component of kind H.
    template <typename H, typename F>
    static SceneObject* Execute(SceneObject* start, F&& call);
    template <typename H>
    static SceneObject* FindHandler(SceneObject* start);

private:
    Scene& scene;
    PointerEventData data;
    Ref<SceneObject> pressObject;
    Ref<SceneObject> clickCandidate;
    Ref<SceneObject> dragObject;
    Ref<SceneObject> hitAtPress;
    bool pressed = false;
    bool dragging = false;
    Vec2 lastPosition;
};

#include "engine/SceneObject.h"

template <typename H>
SceneObject* PointerDispatch::FindHandler(SceneObject* start) {
    for (SceneObject* o = start; o; o = o->Parent()) {
        if (!o->ActiveInHierarchy()) continue;
        for (auto& c : o->Components())
            if (c->IsActiveAndEnabled() && dynamic_cast<H*>(c.get())) return o;
    }
    return nullptr;
}

template <typename H, typename F>
SceneObject* PointerDispatch::Execute(SceneObject* start, F&& call) {
    SceneObject* target = FindHandler<H>(start);
    if (!target) return nullptr;
    std::vector<Ref<Component>> handlers;
    for (auto& c : target->Components())
        if (c->IsActiveAndEnabled() && dynamic_cast<H*>(c.get())) handlers.emplace_back(c.get());
    for (auto& ref : handlers)
        if (Component* c = ref.Get(); c && c->IsActiveAndEnabled()) call(*dynamic_cast<H*>(c));
    return target;
}
