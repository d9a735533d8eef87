/*
 * Tints the drawable on its object with a shade of the accent each time the owning control pushes
 * its colour.
 */
#include "app/widgets/DynamicColor.h"

#include "app/widgets/ColorShade.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "platform/system/Log.h"

void DynamicColor::UpdateColor(Color c) {
    Graphic* graphic = GetComponent<Graphic>();
    if (!graphic) {
        LogWarning("DynamicColor on \"" + Object().Name() + "\": no drawable to tint");
        return;
    }
    Color shade = DeriveShade(c, sFactor, vFactor);
    // DeriveShade returns alpha 1, so the drawable's present alpha is read before SetColor
    // replaces it.
    shade.a = keepAlpha ? graphic->GetColor().a : 1.f;
    graphic->SetColor(shade);
}
