#include "engine/ui/ScrollView.h"

#include <algorithm>

void ScrollView::Awake() { Object().SetClipsChildren(true); }

void ScrollView::OnInitializePotentialDrag(PointerEventData&) {}

void ScrollView::OnBeginDrag(PointerEventData&) { dragging = true; }

void ScrollView::OnDrag(PointerEventData& event) {
    if (!dragging) return;
    ScrollBy(event.delta);
}

void ScrollView::OnEndDrag(PointerEventData&) { dragging = false; }

void ScrollView::OnScroll(PointerEventData& event) {
    Vec2 d = event.scrollDelta * wheelStep;
    if (!vertical && horizontal && d.x == 0) d = {d.y, 0};
    ScrollBy(d);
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

void ScrollView::ScrollBy(Vec2 offset) {
    SceneObject* c = content.Get();
    if (!c) return;
    Vec2 pos = c->Rect().AnchoredPosition();
    if (horizontal) pos.x += offset.x;
    if (vertical) pos.y += offset.y;
    c->Rect().SetAnchoredPosition(Clamp(pos));
}

Vec2 ScrollView::Offset() const {
    SceneObject* c = content.Get();
    return c ? c->Rect().AnchoredPosition() : Vec2{};
}

void ScrollView::ResetPosition() {
    if (SceneObject* c = content.Get()) c->Rect().SetAnchoredPosition({0, 0});
}
