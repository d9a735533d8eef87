/*
 * Stores anchors, pivot, offset and size delta, and works out the actual rectangle each time it is
 * asked for. WorldRect asks ParentRect, which asks the parent's WorldRect, and so on up to the
 * screen size at a root. No result is cached, so a moved parent needs no update of its children;
 * setters only store values and mark the scene changed.
 */
#include "engine/RectTransform.h"

#include "engine/Scene.h"
#include "engine/SceneObject.h"

void RectTransform::Changed() { owner.GetScene().MarkChanged(); }

void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
    Changed();
}
void RectTransform::SetPivot(Vec2 value) {
    pivot = value;
    Changed();
}
void RectTransform::SetAnchoredPosition(Vec2 value) {
    if (anchoredPosition == value) return;
    anchoredPosition = value;
    Changed();
}
void RectTransform::SetSizeDelta(Vec2 value) {
    if (sizeDelta == value) return;
    sizeDelta = value;
    Changed();
}

void RectTransform::SetFrame(float x, float y, float width, float height) {
    anchorMin = anchorMax = {0, 0};
    pivot = {0, 0};
    anchoredPosition = {x, y};
    sizeDelta = {width, height};
    Changed();
}

void RectTransform::Stretch(float left, float top, float right, float bottom) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0, 0};
    anchoredPosition = {left, top};
    // Margins become a negative size delta: in a parent 400 wide, left 10 and right 20 give -30,
    // so a width of 370 starting at 10.
    sizeDelta = {-(left + right), -(top + bottom)};
    Changed();
}

void RectTransform::StretchWidth(float y, float height, float left, float right) {
    anchorMin = {0, 0};
    anchorMax = {1, 0};
    pivot = {0, 0};
    anchoredPosition = {left, y};
    sizeDelta = {-(left + right), height};
    Changed();
}

// Solves WorldRect's size formula for sizeDelta, using the parent's present size. With stretched
// anchors the result still follows later parent resizes.
void RectTransform::SetSize(float width, float height) {
    Rect parent = ParentRect();
    Vec2 span = (anchorMax - anchorMin) * parent.Size();
    SetSizeDelta({width - span.x, height - span.y});
}

Rect RectTransform::ParentRect() const {
    if (SceneObject* p = owner.Parent()) return p->Rect().WorldRect();
    Vec2 screen = owner.GetScene().ScreenSize();
    return {0, 0, screen.x, screen.y};
}

Rect RectTransform::WorldRect() const {
    Rect parent = ParentRect();
    Vec2 refMin = parent.Min() + parent.Size() * anchorMin;
    Vec2 refMax = parent.Min() + parent.Size() * anchorMax;
    Vec2 size = (refMax - refMin) + sizeDelta;
    // Example on x: parent at 100 and 400 wide, both anchors and pivot 0.5, offset 20, size delta
    // 100. The reference point is 300, the pivot 320, the left edge 270.
    Vec2 pivotPos = refMin + (refMax - refMin) * pivot + anchoredPosition;
    Vec2 min = pivotPos - size * pivot;
    return {min.x, min.y, size.x, size.y};
}

Vec2 RectTransform::PivotWorld() const {
    Rect r = WorldRect();
    return r.Min() + r.Size() * pivot;
}

Rect RectTransform::LocalRect() const {
    Rect r = WorldRect();
    Vec2 p = r.Size() * pivot;
    return {-p.x, -p.y, r.width, r.height};
}
