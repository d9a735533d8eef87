#pragma once
// Keeps the bottom edge of its object at the top edge of another (a screen area above a
// bar that grows upwards with larger text).

#include "engine/Ref.h"
#include "engine/ui/LayoutElement.h"

class KeepAbove final : public LayoutElement {
public:
    Ref<SceneObject> other;

    void Apply() override;
};
