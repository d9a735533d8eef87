#include "app/scene/bars/NavigationBarLayout.h"

#include <numeric>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

namespace {
// Each label keeps a unit clear of its button's edges.
constexpr float labelMargin = 2;
}

void NavigationBarLayout::Apply() {
    SceneObject& bar = Object();
    if (!captured) {
        for (std::size_t i = 0; i < bar.ChildCount(); ++i) builtWidths.push_back(bar.Child(i).Rect().Width());
        captured = true;
    }
    Engine* engine = bar.GetScene().GetEngine();
    TextMeasure* measure = engine ? engine->GetTextMeasure() : nullptr;
    const std::size_t count = std::min(builtWidths.size(), bar.ChildCount());
    std::vector<float> widths(builtWidths.begin(), builtWidths.begin() + count);
    if (measure && engine->FontScale() > 1) {
        std::vector<float> needed(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            SceneObject* label = bar.Child(i).FindChild("Label");
            const Text* text = label ? label->GetComponent<Text>() : nullptr;
            if (text) needed[i] = measure->WidestWord(*text, text->FontSize() * engine->FontScale()) + labelMargin;
        }
        const float total = std::accumulate(needed.begin(), needed.end(), 0.f);
        const float room = bar.Rect().Width();
        bool wordsBreak = false;
        for (std::size_t i = 0; i < count; ++i) wordsBreak = wordsBreak || needed[i] > builtWidths[i];
        if (wordsBreak && total <= room) {
            const float share = (room - total) / static_cast<float>(count);
            for (std::size_t i = 0; i < count; ++i) widths[i] = needed[i] + share;
        }
    }
    float right = bar.Rect().Width();
    for (std::size_t i = 0; i < count; ++i) {
        RectTransform& r = bar.Child(i).Rect();
        right -= widths[i];
        r.SetAnchoredPosition({right, r.AnchoredPosition().y});
        r.SetSizeDelta({widths[i], r.SizeDelta().y});
    }
}
