#pragma once
// Lays out the active children of its object in a row or a column, and can size its
// object to fit them (the content of a list). Right-to-left rows start at the right.

#include "engine/ui/LayoutElement.h"

enum class LayoutDirection { vertical, horizontal };

class LayoutGroup : public LayoutElement {
public:
    LayoutDirection direction = LayoutDirection::vertical;
    float spacing = 0;
    float paddingLeft = 0, paddingTop = 0, paddingRight = 0, paddingBottom = 0;
    bool rightToLeft = false;       // rows: first child at the right end
    bool controlChildWidth = false;  // columns: children take the full width
    bool controlChildHeight = false; // rows: children take the full height
    bool fitContent = false;         // resize this object along the main axis

    // Places the children now; the engine calls it after changes.
    void Apply() override;
};
