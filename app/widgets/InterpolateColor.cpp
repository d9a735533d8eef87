/*
 * Blends a drawable between a fixed colour and the accent's shade. UpdateColor sets the far end
 * and forces a blend; after that the per-frame step blends again only when `ratio` differs from
 * `lastRatio`.
 */
#include "app/widgets/InterpolateColor.h"

#include <algorithm>

#include "app/widgets/ColorShade.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "platform/system/Log.h"

void InterpolateColor::UpdateColor(Color c) {
    graphic.Reset(GetComponent<Graphic>());
    colorB = DeriveShade(c, sFactor, vFactor);
    colorB.a = 1;
    // A ratio within 0..1 never equals -1, so Blend runs and shows the new colour even though the
    // ratio has not moved.
    lastRatio = -1;
    Blend();
}

void InterpolateColor::Blend() {
    if (ratio == lastRatio) return;
    if (!graphic) graphic.Reset(GetComponent<Graphic>());
    lastRatio = ratio;
    const float t = std::clamp(ratio, 0.f, 1.f);
    newColor = {colorA.r + (colorB.r - colorA.r) * t, colorA.g + (colorB.g - colorA.g) * t,
                colorA.b + (colorB.b - colorA.b) * t, colorA.a + (colorB.a - colorA.a) * t};
    Graphic* target = graphic.Get();
    if (!target) {
        // Said once: the step runs every frame the ratio moves.
        if (!reportedMissingGraphic)
            LogWarning("InterpolateColor on \"" + Object().Name() + "\": no drawable to tint");
        reportedMissingGraphic = true;
        return;
    }
    // Only r, g and b are blended on screen; the drawable keeps its own alpha.
    newColor.a = target->GetColor().a;
    target->SetColor(newColor);
}
