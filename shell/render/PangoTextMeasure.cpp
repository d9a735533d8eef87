/*
 * Lays labels out with the painter in pixels and turns the results back into scene units. Sizes
 * are multiplied by the scale on the way in and divided by it on the way out, so callers never see
 * pixels.
 */
#include "shell/render/PangoTextMeasure.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "shell/render/ArabicFonts.h"

PangoTextMeasure::PangoTextMeasure(const std::string& fontFamily, float scale)
    : painter(fontFamily), scale(scale > 0 ? scale : 1) {}

std::unique_ptr<PangoTextMeasure> PangoTextMeasure::Create(float scale) {
    ArabicFontChoice font = ArabicFonts::Find();
    if (font.family.empty()) return nullptr;
    return std::make_unique<PangoTextMeasure>(font.family, scale);
}

float PangoTextMeasure::WidestWord(const Text& label, float fontSize) {
    TextStyle style = TextPainter::StyleOf(label, fontSize * scale);
    // With wrapping off and a limit of a million pixels, each word is measured at its full width.
    style.wrap = false;
    float widest = 0;
    std::istringstream words(label.GetText());
    std::string word;
    while (words >> word) widest = std::max(widest, painter.Measure(word, style, 1e6f).x);
    return widest / scale;
}

TextExtent PangoTextMeasure::Measure(const Text& label, float fontSize, Vec2 box, TextLines lines) {
    TextStyle style = TextPainter::StyleOf(label, fontSize * scale);
    Vec2 pixels{box.x * scale, box.y * scale};
    if (lines == TextLines::asNeeded) {
        // Here the label's own wrapping and line limit are overridden and the box's height is
        // dropped, so only the width shapes the text.
        style.wrap = true;
        style.maxLines = 0;
        pixels.y = 0;
    }
    TextPainter::Extent extent = painter.Lay(label.GetText(), style, pixels);
    return {{extent.size.x / scale, extent.size.y / scale}, extent.cut};
}
