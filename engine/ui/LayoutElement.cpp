/*
 * Gives the fitting elements their shared text-size test and height bookkeeping, with the first
 * recorded height as the floor for later growth.
 */
#include "engine/ui/LayoutElement.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"

bool LayoutElement::AtBuiltTextSize() const {
    const Engine* engine = Object().GetScene().GetEngine();
    return !engine || engine->FontScale() <= 1;
}

void GrowingElement::CaptureDesignHeight() {
    if (designHeight < 0) designHeight = Object().Rect().Height();
}

void GrowingElement::GrowTo(float needed) {
    CaptureDesignHeight();
    RectTransform& r = Object().Rect();
    float target = std::max(designHeight, needed);
    float now = r.Height();
    if (std::abs(target - now) < 0.01f) return;
    Vec2 delta = r.SizeDelta();
    // The size delta is relative to the anchors, so the difference is added: going from 50 to 80
    // adds 30 whatever the anchors are.
    r.SetSizeDelta({delta.x, delta.y + (target - now)});
    changedAnything = true;
}

float DesignHeightOf(const SceneObject& object) {
    // A growing element that has recorded nothing still holds -1 and is passed over.
    for (auto& component : object.Components())
        if (auto* growing = dynamic_cast<const GrowingElement*>(component.get()); growing && growing->HasDesignHeight())
            return growing->DesignHeight();
    return object.Rect().Height();
}
