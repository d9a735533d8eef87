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
    Vec2 size = c->Rect().Size();
    // The content's pivot sits at its top left; scrolling moves it up or left only.
    float minX = std::min(0.f, view.width - size.x);
    float minY = std::min(0.f, view.height - size.y);
    return {std::clamp(position.x, minX, 0.f), std::clamp(position.y, minY, 0.f)};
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
