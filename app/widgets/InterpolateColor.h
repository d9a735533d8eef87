#pragma once
// A colour receiver that blends, every frame, between a fixed colour (ratio 0) and its
// shade of the control's accent colour (ratio 1). Animation clips move `ratio`; while it
// stays put the per-frame step is a single comparison.

#include "app/widgets/IDynamicColor.h"
#include "engine/Component.h"
#include "engine/Ref.h"

class Graphic;

class InterpolateColor final : public ColorReceiver {
public:
    float ratio = 0;
    Color colorA{1, 1, 1, 1};
    Color colorB{1, 1, 1, 1};
    Ref<SceneObject> parentObject;
    float vFactor = 1;
    float sFactor = 1;
    Color newColor{1, 1, 1, 1};
    float lastRatio = -1;
    Ref<Graphic> graphic;

    void UpdateColor(Color c) override;
    SceneObject* ParentObject() const override { return parentObject.Get(); }

    void Update() override {
        if (ratio == lastRatio) return;
        Blend();
    }

private:
    void Blend();
    bool reportedMissingGraphic = false;
};
