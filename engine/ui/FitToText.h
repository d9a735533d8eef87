#pragma once
// Makes its object taller when a label in it would be cut or stand well out of its box
// at the scene's font scale: the label then wraps into as many lines as it needs and the
// object grows to hold them. A label that fits, and every label at the built text size,
// leaves everything as it was built.

#include "engine/Ref.h"
#include "engine/ui/LayoutElement.h"

class Text;

class FitToText final : public GrowingElement {
public:
    // The label that decides; the first one at or below the object when none is set.
    Ref<Text> label;
    // Room kept above and below the text once the object grows (a button's padding).
    float padding = 0;
    // A word too wide for the box sets the label a little smaller instead of breaking
    // (a title in a bar with buttons beside it).
    bool keepWordsWhole = false;

    void Apply() override;

private:
    bool captured = false;
    bool builtWrap = false;
    int builtLines = 1;
    float builtFontSize = 0;
};
