/*
 * Lays out a column from recorded tops: Apply notes where children stood, measures how much each
 * has outgrown its built height, shifts those below and resizes the object. Positions are computed
 * from the recorded tops, so repeated calls do not add up and a child that shrinks back lets the
 * others return.
 */
#include "engine/ui/ColumnFlow.h"

#include <algorithm>

#include "engine/SceneObject.h"

namespace {
// A card growing about its middle keeps this far from its parent's edges.
constexpr float edgeMargin = 8;

bool PlacedFromTop(const RectTransform& r) {
    return r.AnchorMin().y == 0 && r.AnchorMax().y == 0 && r.Pivot().y == 0;
}
}

void ColumnFlow::Apply() {
    if (NothingToDo()) return;
    SceneObject& self = Object();
    // Left alone once a design height exists, so the move at the end does not feed back into it.
    if (!HasDesignHeight()) designTop = self.Rect().AnchoredPosition().y;
    CaptureDesignHeight();
    // Children are recorded where they are when first seen: nothing has moved them yet.
    for (std::size_t i = 0; i < self.ChildCount(); ++i) {
        SceneObject& child = self.Child(i);
        if (!PlacedFromTop(child.Rect())) continue;
        bool known = std::any_of(spots.begin(), spots.end(), [&](const Spot& s) { return s.child.Get() == &child; });
        if (!known) spots.push_back({Ref<SceneObject>(&child), child.Rect().AnchoredPosition().y});
    }
    // Must come before the loops below, which use each child without a null check.
    std::erase_if(spots, [](const Spot& s) { return !s.child; });

    struct Growth {
        float top, bottom, extra;
    };
    std::vector<Growth> grown;
    for (const Spot& s : spots) {
        SceneObject& child = *s.child.Get();
        if (!child.ActiveSelf() || child.IsPendingDestroy()) continue;
        float built = DesignHeightOf(child);
        float extra = child.Rect().Height() - built;
        if (extra > 0.01f) grown.push_back({s.top, s.top + built, extra});
    }
    float total = 0;
    for (const Spot& s : spots) {
        SceneObject& child = *s.child.Get();
        float shift = 0;
        for (const Growth& g : grown)
            if (g.bottom <= s.top + 0.5f) shift += g.extra;
        Vec2 position = child.Rect().AnchoredPosition();
        if (position.y != s.top + shift) {
            child.Rect().SetAnchoredPosition({position.x, s.top + shift});
            changedAnything = true;
        }
        if (!child.ActiveSelf() || child.IsPendingDestroy()) continue;
        float extra = std::max(0.f, child.Rect().Height() - DesignHeightOf(child));
        // Takes the largest need, not the sum, and hidden children add none.
        total = std::max(total, shift + extra);
    }
    GrowTo(designHeight + total);
    if (growFromMiddle && PlacedFromTop(self.Rect())) {
        // About its middle, yet inside its parent: its foot first, its top above all.
        float top = designTop - total / 2;
        if (const SceneObject* parent = self.Parent()) {
            float room = parent->Rect().Height();
            // With a parent 300 tall and this object now 240, top is at most 52.
            top = std::min(top, room - edgeMargin - self.Rect().Height());
        }
        // A card designed nearer the edge than the margin keeps its own top as the limit.
        top = std::max(top, std::min(designTop, edgeMargin));
        Vec2 position = self.Rect().AnchoredPosition();
        if (position.y != top) {
            self.Rect().SetAnchoredPosition({position.x, top});
            changedAnything = true;
        }
    }
}
