/*
 * Settles the top edge against one neighbour first, then fits the height to the other; an unset or
 * inactive neighbour is skipped.
 */
#include "engine/ui/KeepBetween.h"

#include <cmath>

#include "engine/SceneObject.h"

void KeepBetween::Apply() {
    RectTransform& r = Object().Rect();
    if (const SceneObject* top = above.Get(); top && top->ActiveInHierarchy()) {
        Rect edge = top->Rect().WorldRect();
        float dy = edge.y + edge.height - r.WorldRect().y;
        if (std::abs(dy) >= 0.01f) {
            r.SetAnchoredPosition(r.AnchoredPosition() + Vec2{0, dy});
            if (!keepHeight) r.SetSizeDelta(r.SizeDelta() - Vec2{0, dy});
        }
    }
    if (keepHeight) return;
    if (const SceneObject* bottom = below.Get(); bottom && bottom->ActiveInHierarchy()) {
        // Read again because the step above may have moved and resized the object, which would
        // make an earlier rectangle stale.
        Rect own = r.WorldRect();
        float gap = bottom->Rect().WorldRect().y - (own.y + own.height);
        if (std::abs(gap) >= 0.01f) r.SetSizeDelta(r.SizeDelta() + Vec2{0, gap});
    }
}
