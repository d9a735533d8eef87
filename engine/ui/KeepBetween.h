#pragma once
// Keeps its object between two others that may grow with larger text: its top edge at
// the bottom edge of `above` and its bottom edge at the top edge of `below` (a screen
// area between a header and a bar). With `keepHeight` it moves below `above` instead.

#include "engine/Ref.h"
#include "engine/ui/LayoutElement.h"

class KeepBetween final : public LayoutElement {
public:
    Ref<SceneObject> above;
    Ref<SceneObject> below;
    bool keepHeight = false;

    void Apply() override;
};
