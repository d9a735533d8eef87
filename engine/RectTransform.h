#pragma once
// The layout rectangle of a scene object, in its parent's rectangle.
//
// Anchors are fractions of the parent's rectangle (0,0 top left; 1,1 bottom right).
// The pivot is a fraction of the object's own rectangle; the anchored position is the
// pivot's offset from the anchor reference point; sizeDelta is the size beyond the
// anchors' span. Local coordinates are measured from the pivot, y downwards.

#include "engine/Math.h"

class SceneObject;

class RectTransform {
public:
    explicit RectTransform(SceneObject& owner) : owner(owner) {}

    Vec2 AnchorMin() const { return anchorMin; }
    Vec2 AnchorMax() const { return anchorMax; }
    Vec2 Pivot() const { return pivot; }
    Vec2 AnchoredPosition() const { return anchoredPosition; }
    Vec2 SizeDelta() const { return sizeDelta; }

    void SetAnchors(Vec2 min, Vec2 max);
    void SetPivot(Vec2 value);
    void SetAnchoredPosition(Vec2 value);
    void SetSizeDelta(Vec2 value);

    // A fixed rectangle at (x, y) from the parent's top left, pivot at the top left.
    void SetFrame(float x, float y, float width, float height);
    // Fill the parent, less the given margins.
    void Stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);
    // Stretch horizontally, fixed height at y from the top.
    void StretchWidth(float y, float height, float left = 0, float right = 0);
    void SetSize(float width, float height);

    // The rectangle in screen space.
    Rect WorldRect() const;
    // Size of the rectangle.
    Vec2 Size() const { return WorldRect().Size(); }
    float Width() const { return WorldRect().width; }
    float Height() const { return WorldRect().height; }
    // Screen position of the pivot.
    Vec2 PivotWorld() const;
    // A screen point in local coordinates (origin at the pivot).
    Vec2 ScreenPointToLocalPoint(Vec2 screenPoint) const { return screenPoint - PivotWorld(); }
    // The rectangle in local coordinates.
    Rect LocalRect() const;
    bool ContainsScreenPoint(Vec2 p) const { return WorldRect().Contains(p); }

private:
    Rect ParentRect() const;
    void Changed();

    SceneObject& owner;
    Vec2 anchorMin{0, 0};
    Vec2 anchorMax{0, 0};
    Vec2 pivot{0, 0};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
};
