/*
 * Finds the tallest active child of the source and passes its height to GrowTo, which never goes
 * below the built height.
 */
#include "engine/ui/FitToTallest.h"

#include <algorithm>

#include "engine/SceneObject.h"

void FitToTallest::Apply() {
    if (NothingToDo()) return;
    CaptureDesignHeight();
    SceneObject* from = source.Get();
    if (!from) return;
    float tallest = 0;
    for (std::size_t i = 0; i < from->ChildCount(); ++i) {
        SceneObject& child = from->Child(i);
        if (child.ActiveSelf() && !child.IsPendingDestroy()) tallest = std::max(tallest, child.Rect().Height());
    }
    float before = Object().Rect().Height();
    GrowTo(tallest);
    if (!upward) return;
    RectTransform& r = Object().Rect();
    // Only this pass's change counts: growing from 100 to 130 moves the object up 30, and a repeat
    // pass moves nothing.
    float grown = r.Height() - before;
    if (grown != 0) r.SetAnchoredPosition(r.AnchoredPosition() - Vec2{0, grown});
}
