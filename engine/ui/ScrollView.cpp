#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <limits>

void ScrollView::Awake() { Object().SetClipsChildren(true); }

void ScrollView::Update() {
    SceneObject* c = content.Get();
    if (!c || dragging) return;
    Vec2 position = c->Rect().AnchoredPosition();
    Vec2 clamped = Clamp(position);
    // Axes this view does not scroll keep whatever the scene set.
    if (!horizontal) clamped.x = position.x;
    if (!vertical) clamped.y = position.y;
    // Writes only when out of bounds, so a still view changes nothing.
    c->Rect().SetAnchoredPosition(clamped);
}

void ScrollView::OnInitializePotentialDrag(PointerEventData&) {}

void ScrollView::OnBeginDrag(PointerEventData&) { dragging = true; }

void ScrollView::OnDrag(PointerEventData& event) {
    if (!dragging) return;
    ScrollBy(event.delta);
}

void ScrollView::OnEndDrag(PointerEventData&) { dragging = false; }

void ScrollView::OnScroll(PointerEventData& event) {
    Vec2 d = event.scrollDelta * wheelStep;
    // Wheel deltas are content movements: a wheel turned down (negative y) moves on.
    if (horizontal && !vertical && d.x == 0) d = {ForwardX() * -d.y, 0};
    Vec2 moved = ScrollBy(d);
    if (moved.x != 0 || moved.y != 0) return;
    if (ScrollView* outer = EnclosingView()) outer->OnScroll(event);
}

Vec2 ScrollView::Clamp(Vec2 position) const {
    SceneObject* c = content.Get();
    if (!c) return position;
    Rect view = Object().Rect().WorldRect();
    Rect now = c->Rect().WorldRect();
    Vec2 current = c->Rect().AnchoredPosition();
    // Where the content's top left would be at the resting place (anchored position 0):
    // content pinned at the top left scrolls up or left, content pinned at the right
    // (a right-to-left row) scrolls right.
    Vec2 rest = now.Min() - current;
    auto axis = [](float pos, float restMin, float contentSize, float viewMin, float viewSize) {
        if (contentSize <= viewSize) return 0.f;
        float low = viewMin + viewSize - contentSize - restMin;
        float high = viewMin - restMin;
        return std::clamp(pos, std::min(low, 0.f), std::max(high, 0.f));
    };
    return {axis(position.x, rest.x, now.width, view.x, view.width),
            axis(position.y, rest.y, now.height, view.y, view.height)};
}

float ScrollView::ForwardX() const {
    SceneObject* c = content.Get();
    if (!c) return -1;
    // Content resting at the right can only move right, towards its far (left) end.
    Vec2 probe{std::numeric_limits<float>::max() / 4, c->Rect().AnchoredPosition().y};
    return Clamp(probe).x > 0 ? 1.f : -1.f;
}

ScrollView* ScrollView::EnclosingView() const {
    for (SceneObject* o = Object().Parent(); o; o = o->Parent())
        for (auto& component : o->Components())
            if (auto* view = dynamic_cast<ScrollView*>(component.get()); view && view->IsActiveAndEnabled())
                return view;
    return nullptr;
}

Vec2 ScrollView::ScrollBy(Vec2 offset) {
    SceneObject* c = content.Get();
    if (!c) return {};
    Vec2 before = c->Rect().AnchoredPosition();
    Vec2 pos = before;
    if (horizontal) pos.x += offset.x;
    if (vertical) pos.y += offset.y;
    Vec2 after = Clamp(pos);
    c->Rect().SetAnchoredPosition(after);
    return after - before;
}

Vec2 ScrollView::Offset() const {
    SceneObject* c = content.Get();
    return c ? c->Rect().AnchoredPosition() : Vec2{};
}

void ScrollView::ResetPosition() {
    if (SceneObject* c = content.Get()) c->Rect().SetAnchoredPosition({0, 0});
}
