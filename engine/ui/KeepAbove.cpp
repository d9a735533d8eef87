/*
 * Changes its object's height, not its anchored position, to close the gap to the other object.
 */
#include "engine/ui/KeepAbove.h"

#include <cmath>

#include "engine/SceneObject.h"

void KeepAbove::Apply() {
    const SceneObject* below = other.Get();
    if (!below || !below->ActiveInHierarchy()) return;
    RectTransform& r = Object().Rect();
    Rect own = r.WorldRect();
    // Negative on overlap: a bottom at 620 against a top at 600 gives -20, which shortens the
    // object.
    float gap = below->Rect().WorldRect().y - (own.y + own.height);
    if (std::abs(gap) < 0.01f) return;
    Vec2 delta = r.SizeDelta();
    r.SetSizeDelta({delta.x, delta.y + gap});
}
