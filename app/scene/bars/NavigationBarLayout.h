#pragma once
// Lays out the navigation buttons right to left. With larger text the built widths would
// break the labels inside their words, so each button takes the width of its widest word
// and the room left is shared out evenly; when the five words are wider than the bar,
// the labels are set a little smaller, all alike. At the built text size nothing moves.

#include <vector>

#include "engine/Ref.h"
#include "engine/ui/LayoutElement.h"

class Text;

class NavigationBarLayout final : public LayoutElement {
public:
    void Apply() override;

private:
    bool captured = false;
    bool changed = false;
    std::vector<float> builtWidths;
    std::vector<float> builtSizes;
    std::vector<Ref<Text>> labels;
};
