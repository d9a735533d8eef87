#pragma once
// A text label. Right-to-left labels carry Arabic and are laid out from the right.

#include <string>

#include "engine/ui/Graphic.h"

enum class TextAlign { start, center, end };
enum class TextVerticalAlign { top, middle, bottom };

class Text : public Graphic {
public:
    Text() { SetRaycastTarget(false); }

    const std::string& GetText() const { return text; }
    void SetText(std::string value) {
        if (value == text) return;
        text = std::move(value);
        Changed();
    }
    bool IsRightToLeft() const { return rightToLeft; }
    void SetRightToLeft(bool value) {
        rightToLeft = value;
        Changed();
    }
    float FontSize() const { return fontSize; }
    void SetFontSize(float value) {
        fontSize = value;
        Changed();
    }
    bool Bold() const { return bold; }
    void SetBold(bool value) {
        bold = value;
        Changed();
    }
    // start is the right edge for a right-to-left label.
    TextAlign Align() const { return align; }
    void SetAlign(TextAlign value) {
        align = value;
        Changed();
    }
    TextVerticalAlign VerticalAlign() const { return verticalAlign; }
    void SetVerticalAlign(TextVerticalAlign value) {
        verticalAlign = value;
        Changed();
    }
    bool Wraps() const { return wrap; }
    // Lines at most; the last one ends in an ellipsis when cut. 0: no limit.
    int MaxLines() const { return maxLines; }
    void SetWrap(bool value, int lines = 0) {
        wrap = value;
        maxLines = lines;
        Changed();
    }
    // Wrapped lines may break between any two characters: a link has few places to break
    // at and would leave its lines half empty.
    bool BreaksAnywhere() const { return breakAnywhere; }
    void SetBreakAnywhere(bool value) {
        breakAnywhere = value;
        Changed();
    }

private:
    std::string text;
    bool rightToLeft = false;
    float fontSize = 16;
    bool bold = false;
    TextAlign align = TextAlign::start;
    TextVerticalAlign verticalAlign = TextVerticalAlign::middle;
    bool wrap = false;
    int maxLines = 1;
    bool breakAnywhere = false;
};
