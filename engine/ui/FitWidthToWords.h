#pragma once
// Makes its object wider when the widest word of a label in it would not fit on a line
// at the scene's font scale (larger text would break the word), never narrower than
// built; at the built text size it stays as built. For objects of a fixed width: a card in a row, a small button.

#include "engine/Ref.h"
#include "engine/ui/LayoutElement.h"

class Text;

class FitWidthToWords final : public LayoutElement {
public:
    // The label whose words decide; the first one at or below the object when none is set.
    Ref<Text> label;
    // The object grows from its right edge leftwards (the start of a right-to-left row).
    bool growLeftwards = false;

    void Apply() override;

private:
    float builtWidth = -1;
    float builtX = 0;
    bool widened = false;
};
