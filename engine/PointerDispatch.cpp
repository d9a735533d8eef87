/*
 * Turns a stream of press, move and release calls into handler calls on scene objects. PointerDown
 * hit-tests once and fixes the press, click and drag targets; PointerMove and PointerUp then work
 * on those, wherever the pointer has gone. The targets are kept as weak references, because a
 * handler may remove objects between steps. One event record is shared by the steps of a gesture,
 * so changes a handler makes to it are seen by later handlers.
 */
#include "engine/PointerDispatch.h"

#include <cmath>

#include "engine/Scene.h"
#include "engine/ui/Graphic.h"

namespace {
// Later siblings and children draw over earlier ones, so search them first.
SceneObject* HitRecursive(SceneObject& o, Vec2 p) {
    if (!o.ActiveInHierarchy() || o.IsPendingDestroy()) return nullptr;
    // The test comes before the child loop, so a child that sticks out of a clipping parent can't
    // be hit there. Without clipping, such a child is still found.
    if (o.ClipsChildren() && !o.Rect().ContainsScreenPoint(p)) {
        // Nothing inside a clipping object is hit outside its rectangle.
        return nullptr;
    }
    for (std::size_t i = o.ChildCount(); i-- > 0;)
        if (SceneObject* hit = HitRecursive(o.Child(i), p)) return hit;
    // Reached only when no child was hit; the object itself lies behind its children.
    for (auto& c : o.Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (g && g->IsActiveAndEnabled() && g->RaycastTarget() && o.Rect().ContainsScreenPoint(p)) return &o;
    }
    return nullptr;
}
}

SceneObject* PointerDispatch::HitTest(Vec2 position) const {
    for (std::size_t i = scene.RootCount(); i-- > 0;)
        if (SceneObject* hit = HitRecursive(scene.Root(i), position)) return hit;
    return nullptr;
}

void PointerDispatch::PointerDown(Vec2 position) {
    // A second press without a release first ends the old gesture at its last known position, so
    // its target still gets its release.
    if (pressed) PointerUp(lastPosition);
    data = PointerEventData{};
    data.position = data.pressPosition = position;
    lastPosition = position;
    pressed = true;
    dragging = false;

    SceneObject* hit = HitTest(position);
    hitAtPress.Reset(hit);
    SceneObject* downTarget =
        Execute<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
    // With no press handler, the release still goes to whatever would take the click.
    if (!downTarget) downTarget = FindHandler<IPointerUpHandler>(hit);
    if (!downTarget) downTarget = FindHandler<IPointerClickHandler>(hit);
    pressObject.Reset(downTarget);
    // Press, click and drag targets are looked up separately, so a child can take the press while
    // an ancestor takes the drag.
    clickCandidate.Reset(FindHandler<IPointerClickHandler>(hit));
    data.pointerPress = downTarget;

    SceneObject* dragTarget = FindHandler<IDragHandler>(hit);
    dragObject.Reset(dragTarget);
    data.pointerDrag = dragTarget;
    if (dragTarget)
        Execute<IInitializePotentialDragHandler>(
            dragTarget, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
}

void PointerDispatch::PointerMove(Vec2 position) {
    if (!pressed) return;
    data.delta = position - lastPosition;
    data.position = position;
    lastPosition = position;
    SceneObject* dragTarget = dragObject.Get();
    if (!dragTarget) return;
    if (!dragging) {
        Vec2 moved = position - data.pressPosition;
        // Distance is measured from the press point, not the last step, so slow movement adds up.
        // With a threshold of 8, an offset of (6, 5) is about 7.8 and waits; (6, 6) is about 8.5
        // and starts the drag.
        if (std::hypot(moved.x, moved.y) < dragThreshold) return;
        dragging = true;
        data.dragging = true;
        // The step that begins the drag carries the whole movement so far.
        data.delta = moved;
        Execute<IBeginDragHandler>(dragTarget, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
        // A drag is not a tap.
        clickCandidate.Reset<SceneObject>(nullptr);
        // The begin handler may have removed the object, so the weak reference is read again
        // before OnDrag.
        if (!(dragTarget = dragObject.Get())) return;
    }
    Execute<IDragHandler>(dragTarget, [&](IDragHandler& h) { h.OnDrag(data); });
}

void PointerDispatch::PointerUp(Vec2 position) {
    if (!pressed) return;
    data.delta = position - lastPosition;
    data.position = position;
    lastPosition = position;
    pressed = false;
    if (SceneObject* target = pressObject.Get())
        Execute<IPointerUpHandler>(target, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    if (SceneObject* candidate = clickCandidate.Get()) {
        // The release may land on a different child than the press did; it counts as a click if
        // both lead up to the same click handler.
        SceneObject* over = FindHandler<IPointerClickHandler>(HitTest(position));
        if (over == candidate)
            Execute<IPointerClickHandler>(candidate, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    }
    if (dragging) {
        if (SceneObject* target = dragObject.Get())
            Execute<IEndDragHandler>(target, [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    }
    dragging = false;
    data.dragging = false;
    pressObject.Reset<SceneObject>(nullptr);
    clickCandidate.Reset<SceneObject>(nullptr);
    dragObject.Reset<SceneObject>(nullptr);
}

void PointerDispatch::Scroll(Vec2 position, Vec2 delta) {
    // A fresh record keeps scrolling from disturbing the data of a press in progress.
    PointerEventData e;
    e.position = position;
    e.scrollDelta = delta;
    Execute<IScrollHandler>(HitTest(position), [&](IScrollHandler& h) { h.OnScroll(e); });
}
