/*
 * Walks the active children in order with a running offset, placing each one after the last by its
 * size and the spacing. Children that are inactive or about to be destroyed take neither room nor
 * spacing. With fitContent set, the final offset then becomes the object's own size along the main
 * axis.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/SceneObject.h"

void LayoutGroup::Apply() {
    SceneObject& self = Object();
    Rect box = self.Rect().WorldRect();
    float cursor = direction == LayoutDirection::vertical ? paddingTop : 0;
    float along = direction == LayoutDirection::vertical ? 0 : (rightToLeft ? paddingRight : paddingLeft);
    // Rows laid out from the right need the final width first.
    float rowWidth = box.width;
    // The box still has its old width here, so the new one is summed in advance. It must equal the
    // width set at the end, or right-to-left children would miss the right edge.
    if (direction == LayoutDirection::horizontal && fitContent) {
        float total = paddingLeft + paddingRight;
        bool any = false;
        for (std::size_t i = 0; i < self.ChildCount(); ++i) {
            SceneObject& child = self.Child(i);
            if (!child.ActiveSelf() || child.IsPendingDestroy()) continue;
            total += child.Rect().Size().x + (any ? spacing : 0);
            any = true;
        }
        rowWidth = total;
    }
    bool first = true;
    for (std::size_t i = 0; i < self.ChildCount(); ++i) {
        SceneObject& child = self.Child(i);
        if (!child.ActiveSelf() || child.IsPendingDestroy()) continue;
        RectTransform& r = child.Rect();
        Vec2 size = r.Size();
        if (direction == LayoutDirection::vertical) {
            if (!first) cursor += spacing;
            if (controlChildWidth) {
                r.SetAnchors({0, 0}, {1, 0});
                r.SetPivot({0, 0});
                // The anchors span the parent's full width, so the delta is what to take off:
                // paddings of 10 and 10 give -20.
                r.SetSizeDelta({-(paddingLeft + paddingRight), size.y});
                r.SetAnchoredPosition({paddingLeft, cursor});
            } else {
                r.SetAnchors({0, 0}, {0, 0});
                r.SetPivot({0, 0});
                r.SetAnchoredPosition({paddingLeft, cursor});
            }
            cursor += size.y;
        } else {
            if (!first) along += spacing;
            float height = controlChildHeight ? box.height - paddingTop - paddingBottom : size.y;
            r.SetAnchors({0, 0}, {0, 0});
            r.SetPivot({0, 0});
            r.SetSizeDelta({size.x, height});
            // In a row 300 wide with right padding 10 and spacing 5, children 50 wide land at x
            // 240 and then 185.
            float x = rightToLeft ? rowWidth - along - size.x : along;
            r.SetAnchoredPosition({x, paddingTop});
            along += size.x;
        }
        first = false;
    }
    if (!fitContent) return;
    if (direction == LayoutDirection::vertical) {
        float h = cursor + paddingBottom;
        Vec2 d = self.Rect().SizeDelta();
        // The part of the height that comes from the anchors. At size 100 with delta -20 it is
        // 120, so a wanted height of 150 needs a delta of 30.
        float span = self.Rect().Size().y - d.y;
        self.Rect().SetSizeDelta({d.x, h - span});
    } else {
        // The offset began with the padding on the starting side, so only the opposite one is
        // still to be added.
        float w = along + (rightToLeft ? paddingLeft : paddingRight);
        Vec2 d = self.Rect().SizeDelta();
        float span = self.Rect().Size().x - d.x;
        self.Rect().SetSizeDelta({w - span, d.y});
    }
}
