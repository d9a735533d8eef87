#pragma once
// Makes its object as tall as the tallest active child of `source` (a row of cards
// inside a scroll view), never shorter than built.

#include "engine/Ref.h"
#include "engine/ui/LayoutElement.h"

class FitToTallest final : public GrowingElement {
public:
    Ref<SceneObject> source;
    // Grows upwards, its bottom edge staying where it was built (a bar at the screen's foot).
    bool upward = false;

    void Apply() override;
};
