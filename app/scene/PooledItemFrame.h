#pragma once
// Puts a pooled list item back into the frame its template gave it each time it is
// taken, so an item that a column stretched fits a row again (and the other way round).

#include "engine/Component.h"
#include "engine/ItemPool.h"
#include "engine/SceneObject.h"

class PooledItemFrame final : public Component, public IPoolable {
public:
    // Remembers the frame the object has now.
    void Capture() {
        const RectTransform& r = Object().Rect();
        anchorMin = r.AnchorMin();
        anchorMax = r.AnchorMax();
        pivot = r.Pivot();
        position = r.AnchoredPosition();
        size = r.SizeDelta();
    }

    void OnTakenFromPool() override {
        RectTransform& r = Object().Rect();
        r.SetAnchors(anchorMin, anchorMax);
        r.SetPivot(pivot);
        r.SetAnchoredPosition(position);
        r.SetSizeDelta(size);
    }

private:
    Vec2 anchorMin, anchorMax, pivot, position, size;
};
