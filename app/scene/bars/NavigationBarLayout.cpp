#include "app/scene/bars/NavigationBarLayout.h"

#include <numeric>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

namespace {
// Neighbouring labels keep more than two spaces apart, so five words in a row read as
// five labels, not one phrase.
constexpr float labelMargin = 14;
// Text widths follow the size nearly in proportion; a little to spare covers the rest.
constexpr float sizeSafety = 0.98f;
}

void NavigationBarLayout::Apply() {
    // After one full pass the early return is off for good: going back to the built text size must
    // still restore the built widths and sizes.
    if (!changed && AtBuiltTextSize()) return;
    changed = true;
    SceneObject& bar = Object();
    // The three lists share the child index, so a child without a label still adds a null
    // reference and a size of 0.
    if (!captured) {
        for (std::size_t i = 0; i < bar.ChildCount(); ++i) {
            builtWidths.push_back(bar.Child(i).Rect().Width());
            SceneObject* label = bar.Child(i).FindChild("Label");
            Text* text = label ? label->GetComponent<Text>() : nullptr;
            labels.emplace_back(text);
            builtSizes.push_back(text ? text->FontSize() : 0);
        }
        captured = true;
    }
    Engine* engine = bar.GetScene().GetEngine();
    TextMeasure* measure = engine ? engine->GetTextMeasure() : nullptr;
    const std::size_t count = std::min(builtWidths.size(), bar.ChildCount());
    std::vector<float> widths(builtWidths.begin(), builtWidths.begin() + count);
    std::vector<float> sizes(builtSizes.begin(), builtSizes.begin() + count);
    if (measure && engine->FontScale() > 1) {
        std::vector<float> words(count, 0);
        for (std::size_t i = 0; i < count; ++i)
            if (const Text* text = labels[i].Get())
                words[i] = measure->WidestWord(*text, builtSizes[i] * engine->FontScale());
        bool wordsBreak = false;
        // A word of 64 just fits a button of 70 with the margin of 6; a word of 65 does not, and
        // then all the buttons are laid out anew.
        for (std::size_t i = 0; i < count; ++i) wordsBreak = wordsBreak || words[i] + labelMargin > builtWidths[i];
        if (wordsBreak) {
            const float room = bar.Rect().Width() - labelMargin * static_cast<float>(count);
            const float total = std::accumulate(words.begin(), words.end(), 0.f);
            // Five whole words wider than the bar: the labels give up a little of their
            // size, all alike, rather than break a word.
            const float fit = total > room ? room / total * sizeSafety : 1;
            // In a bar of 360 with five labels, room is 330. Words totalling 300 keep their size
            // and each button gets 6 extra; words totalling 400 shrink by about 0.81 and each gets
            // about 1.3. Either way the widths add up to 360.
            const float share = std::max(0.f, room - total * fit) / static_cast<float>(count);
            for (std::size_t i = 0; i < count; ++i) {
                widths[i] = words[i] * fit + labelMargin + share;
                sizes[i] = builtSizes[i] * fit;
            }
        }
    }
    float right = bar.Rect().Width();
    for (std::size_t i = 0; i < count; ++i) {
        RectTransform& r = bar.Child(i).Rect();
        right -= widths[i];
        r.SetAnchoredPosition({right, r.AnchoredPosition().y});
        r.SetSizeDelta({widths[i], r.SizeDelta().y});
        if (Text* text = labels[i].Get(); text && text->FontSize() != sizes[i]) text->SetFontSize(sizes[i]);
    }
}
