#pragma once
// How much room a label's text takes as the renderer lays it out. The shell hands the
// engine one backed by its own text renderer, so layout and drawing agree; without one
// (tests of logic alone) labels keep the frames they were built with.

#include "engine/Math.h"

class Text;

struct TextExtent {
    Vec2 size;         // units
    bool cut = false;  // ends in an ellipsis or is set smaller than asked to fit
};

enum class TextLines { asLabel, asNeeded };

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The label's text at `fontSize` units in a box of `box` units: wrapped as the label
    // says (asLabel), or into as many lines of `box.x` as it needs (asNeeded).
    virtual TextExtent Measure(const Text& label, float fontSize, Vec2 box, TextLines lines) = 0;
    // The width of the label's widest word on one line: less room breaks a word.
    virtual float WidestWord(const Text& label, float fontSize) = 0;
};
