#pragma once
// Makes a one-line text field (its box, or the input itself) as tall as a line of its
// text at the scene's font scale plus padding above and below, never shorter than built.
// The field never wraps: what is typed scrolls along its line. At the built text size it
// stays as built.

#include "engine/Ref.h"
#include "engine/ui/LayoutElement.h"

class TextInput;

class FitFieldToText final : public GrowingElement {
public:
    Ref<TextInput> field;
    float padding = 0;

    void Apply() override;
};
