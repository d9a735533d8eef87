#include "engine/ui/FitToText.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

namespace {
// Labels are never clipped: a line standing out of its box by a unit (as the smallest
// labels do at their built size) still shows whole inside what holds it.
constexpr float toleratedOverflow = 1;
}

void FitToText::Apply() {
    if (NothingToDo()) return;
    CaptureDesignHeight();
    Engine* engine = Object().GetScene().GetEngine();
    TextMeasure* measure = engine ? engine->GetTextMeasure() : nullptr;
    if (!label) label = Object().GetComponentInChildren<Text>(false);
    Text* text = label.Get();
    if (!measure || !text) return;
    if (!captured) {
        builtWrap = text->Wraps();
        builtLines = text->MaxLines();
        builtFontSize = text->FontSize();
        captured = true;
    }
    if (keepWordsWhole && engine->FontScale() > 1) {
        const float room = text->Object().Rect().Width();
        const float widest = measure->WidestWord(*text, builtFontSize * engine->FontScale());
        // Widths follow the size nearly in proportion; a little to spare covers the rest.
        const float size = widest > room && room > 0 ? builtFontSize * room / widest * 0.98f : builtFontSize;
        if (std::abs(size - text->FontSize()) > 0.01f) {
            text->SetFontSize(size);
            changedAnything = true;
        }
    }
    RectTransform& own = Object().Rect();
    // A label stretched over its parent grows with the parent, which fits it.
    if (&text->Object() == &Object() && own.AnchorMin().y != own.AnchorMax().y) return;
    const RectTransform& box = text->Object().Rect();
    // The label's box when the object has its built height.
    const float margins = own.Height() - box.Height();
    const float builtBox = designHeight - margins;
    const float width = box.Width();
    const float fontSize = text->FontSize() * engine->FontScale();
    float needed = designHeight;
    bool wrapAsNeeded = false;
    // At the built size the label is as it was designed, cut or standing out included.
    if (!text->GetText().empty() && width > 0 && engine->FontScale() > 1) {
        TextExtent built = measure->Measure(*text, fontSize, {width, builtBox}, TextLines::asLabel);
        TextExtent designed = measure->Measure(*text, text->FontSize(), {width, builtBox}, TextLines::asLabel);
        float allowed = std::max(0.f, designed.size.y - builtBox) + toleratedOverflow;
        bool overflows = built.size.y - builtBox > allowed;
        if (built.cut || overflows) {
            TextExtent grown = measure->Measure(*text, fontSize, {width, 0}, TextLines::asNeeded);
            wrapAsNeeded = true;
            // A unit to spare: the renderer rounds the box down to whole pixels.
            needed = std::max(designHeight, std::ceil(grown.size.y) + 1 + margins + padding);
        }
    }
    bool wrap = wrapAsNeeded ? true : builtWrap;
    int lines = wrapAsNeeded ? 0 : builtLines;
    if (text->Wraps() != wrap || text->MaxLines() != lines) {
        text->SetWrap(wrap, lines);
        changedAnything = true;
    }
    GrowTo(needed);
}
