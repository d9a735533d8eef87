#include "engine/ui/FitWidthToWords.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

void FitWidthToWords::Apply() {
    if (!widened && AtBuiltTextSize()) return;
    RectTransform& r = Object().Rect();
    // Only an object whose width is its own (not stretched by its parent) can grow.
    if (r.AnchorMin().x != r.AnchorMax().x) return;
    if (builtWidth < 0) {
        builtWidth = r.Width();
        builtX = r.AnchoredPosition().x;
    }
    Engine* engine = Object().GetScene().GetEngine();
    TextMeasure* measure = engine ? engine->GetTextMeasure() : nullptr;
    if (!label) label = Object().GetComponentInChildren<Text>(false);
    const Text* text = label.Get();
    float width = builtWidth;
    if (measure && text && !text->GetText().empty() && engine->FontScale() > 1) {
        // The room around the label inside the object stays as built.
        const float margins = r.Width() - text->Object().Rect().Width();
        const float word = measure->WidestWord(*text, text->FontSize() * engine->FontScale());
        width = std::max(builtWidth, std::ceil(word) + 1 + margins);
    }
    if (std::abs(width - r.Width()) < 0.01f) return;
    r.SetSizeDelta({width, r.SizeDelta().y});
    widened = true;
    if (growLeftwards) r.SetAnchoredPosition({builtX - (width - builtWidth), r.AnchoredPosition().y});
}
