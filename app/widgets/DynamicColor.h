#pragma once
// A colour receiver that tints the drawable on its object with its shade of the
// control's accent colour at once.

#include "app/widgets/IDynamicColor.h"
#include "engine/Component.h"
#include "engine/Ref.h"

class DynamicColor final : public ColorReceiver {
public:
    bool keepAlpha = false;
    float vFactor = 1;
    float sFactor = 1;
    Ref<SceneObject> parentObject;

    void UpdateColor(Color c) override;
    SceneObject* ParentObject() const override { return parentObject.Get(); }
};
