// Layout that answers larger text: labels that grow when cut, columns whose children
// push those below them down, bars that grow upwards, cards that widen to their words.
// The measure is a fake with fixed metrics: every character is half the font size wide,
// a line one and a half times its size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/ColumnFlow.h"
#include "engine/ui/FitToTallest.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/FitWidthToWords.h"
#include "engine/ui/KeepBetween.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

namespace {

// Keeps no state, so the fixture's single instance can serve the fixture's engine and the local
// engines some tests create.
class FixedMeasure final : public TextMeasure {
public:
    TextExtent Measure(const Text& label, float fontSize, Vec2 box, TextLines lines) override {
        const float oneLine = Width(label.GetText(), fontSize);
        const float line = fontSize * 1.5f;
        // The small tolerance keeps text that exactly fills its line from being rounded up to a
        // second one. At 240 units on 180 the ratio is 1.33, so two lines are needed; empty text
        // still counts as one.
        int needed = std::max(1, static_cast<int>(std::ceil(oneLine / box.x - 1e-4f)));
        // When asked for as many lines as needed, the box's height plays no part and the text is
        // never reported as cut.
        if (lines == TextLines::asNeeded) return {{std::min(oneLine, box.x), needed * line}, false};
        // A label that does not wrap always takes one line, and is cut only when that line is
        // wider than the box.
        if (!label.Wraps()) return {{std::min(oneLine, box.x), line}, oneLine > box.x};
        // An explicit line limit wins; otherwise as many whole lines as the box's height holds. A
        // box 73 high with lines of 36 allows 2, while a box of 24 allows none and is raised to 1.
        int allowed = label.MaxLines() > 0 ? label.MaxLines() : std::max(1, static_cast<int>(box.y / line));
        return {{std::min(oneLine, box.x), std::min(needed, allowed) * line}, needed > allowed};
    }
    // Splits at whitespace, so "ab abcdefgh" at size 32 gives 8 × 16 = 128. Text without words
    // gives 0.
    float WidestWord(const Text& label, float fontSize) override {
        std::istringstream words(label.GetText());
        std::string word;
        float widest = 0;
        while (words >> word) widest = std::max(widest, Width(word, fontSize));
        return widest;
    }
    static float Width(const std::string& text, float fontSize) { return static_cast<float>(text.size()) * fontSize / 2; }
};

class TextFitTest : public ::testing::Test {
protected:
    // Covers only the fixture's engine. Tests that build a local engine have to give it the
    // measure themselves.
    void SetUp() override { engine.SetTextMeasure(&measure); }

    // A 200 × 100 card with a 24-unit label at the top and a 40-unit button under it.
    struct Card {
        // These pointers refer to objects in the fixture engine's scene and own nothing.
        SceneObject* card;
        SceneObject* label;
        SceneObject* button;
        SceneObject* beside;
    };
    Card MakeCard(const std::string& text) {
        SceneObject& card = engine.GetScene().CreateObject("Card");
        card.Rect().SetFrame(0, 100, 200, 100);
        card.AddComponent<ColumnFlow>();
        SceneObject& label = card.CreateChild("Label");
        // Side insets of 10 on a card 200 wide leave the 180-unit line the worked numbers rely on.
        label.Rect().StretchWidth(10, 24, 10, 10);
        Text& t = label.AddComponent<Text>();
        t.SetText(text);
        t.SetFontSize(16);
        label.AddComponent<FitToText>();
        // Beside the label: the same top, so it never moves.
        SceneObject& beside = card.CreateChild("Beside");
        beside.Rect().SetFrame(0, 10, 8, 8);
        SceneObject& button = card.CreateChild("Button");
        // 50 below the card's top, and the card sits at 100, so the button's world position starts
        // at 150.
        button.Rect().SetFrame(10, 50, 180, 40);
        return {&card, &label, &button, &beside};
    }

    // Declared before the engine so that it outlives it: the engine is given the address of this
    // object.
    FixedMeasure measure;
    Engine engine;
};

TEST_F(TextFitTest, AtTheBuiltSizeNothingMovesEvenWhenALabelIsCut) {
    // 30 characters at 16: 240 units on a line of 180.
    engine.SetFontScale(1);
    Card c = MakeCard(std::string(30, 'a'));
    engine.RunFrame(0.016);
    // The text is 60 units too wide, yet at scale 1 the label keeps its built height and stays
    // unwrapped. Growth answers enlarged text, not a cut that was already there.
    EXPECT_FLOAT_EQ(c.label->Rect().Height(), 24);
    EXPECT_FALSE(c.label->GetComponent<Text>()->Wraps());
    EXPECT_FLOAT_EQ(c.button->Rect().WorldRect().y, 150);
    EXPECT_FLOAT_EQ(c.card->Rect().Height(), 100);
}

TEST_F(TextFitTest, ACutLabelWrapsAndPushesWhatIsBelowItDown) {
    struct Case {
        const char* name;
        std::size_t characters;
        float scale;
        float labelHeight;  // lines × 1.5 × size, and a unit to spare once grown
    };
    const Case cases[] = {
        {"one line, too tall for its box at 1.3", 10, 1.3f, 33},  // 104 units on a line of 180, 31.2 high
        {"two lines at 1.5", 20, 1.5f, 73},                      // 240 units: 2 lines of 36
        {"two lines at 2", 20, 2.f, 97},                         // 320 units: 2 lines of 48
        {"under a unit taller than its box is left alone", 1, 1.04f, 24},  // 24.96 high in 24
    };
    for (const Case& c : cases) {
        // Each case gets its own engine so that neither the font scale nor an earlier card affects
        // the next.
        Engine local;
        local.SetTextMeasure(&measure);
        local.SetFontScale(c.scale);
        SceneObject& card = local.GetScene().CreateObject("Card");
        card.Rect().SetFrame(0, 100, 200, 100);
        card.AddComponent<ColumnFlow>();
        SceneObject& label = card.CreateChild("Label");
        label.Rect().StretchWidth(10, 24, 10, 10);
        Text& t = label.AddComponent<Text>();
        t.SetText(std::string(c.characters, 'a'));
        t.SetFontSize(16);
        label.AddComponent<FitToText>();
        SceneObject& beside = card.CreateChild("Beside");
        beside.Rect().SetFrame(0, 10, 8, 8);
        SceneObject& button = card.CreateChild("Button");
        button.Rect().SetFrame(10, 50, 180, 40);
        local.RunFrame(0.016);
        EXPECT_FLOAT_EQ(label.Rect().Height(), c.labelHeight) << c.name;
        // The label's extra height is passed on unchanged: for 33 it is 9, so the button moves
        // from 150 to 159 and the card grows from 100 to 109.
        const float grown = c.labelHeight - 24;
        EXPECT_FLOAT_EQ(button.Rect().WorldRect().y, 150 + grown) << c.name;
        EXPECT_FLOAT_EQ(beside.Rect().WorldRect().y, 110) << c.name << ": a sibling beside the label stays";
        EXPECT_FLOAT_EQ(card.Rect().Height(), 100 + grown) << c.name;
        // Wrapping is switched on together with growth, even for the first case, whose text still
        // fits on one line. The last case is 0.96 too tall, under the one-unit threshold, and
        // stays unwrapped.
        EXPECT_EQ(t.Wraps(), grown > 0) << c.name;
    }
}

TEST_F(TextFitTest, ShorterTextGivesTheRoomBack) {
    engine.SetFontScale(2);
    Card c = MakeCard(std::string(30, 'a'));
    engine.RunFrame(0.016);
    // At scale 2 the 30 characters take 480 units, three lines of 48 on a line of 180, so the card
    // must have grown before the text is shortened.
    ASSERT_GT(c.card->Rect().Height(), 100);
    // One line of 48 in the box of 24: the label keeps only what one line needs.
    c.label->GetComponent<Text>()->SetText("ab");
    engine.RunFrame(0.016);
    // 48 for the line and 1 to spare. Growth is counted from the built height of 24, not from the
    // earlier taller state, so card and button both end up 25 past their built values.
    EXPECT_FLOAT_EQ(c.label->Rect().Height(), 49);
    EXPECT_FLOAT_EQ(c.card->Rect().Height(), 125);
    EXPECT_FLOAT_EQ(c.button->Rect().WorldRect().y, 175);
    // Text as short as built leaves the label as built.
    engine.SetFontScale(1.04f);
    engine.RunFrame(0.016);
    // At 1.04 a line is 24.96 high, within a unit of the built 24, so the label returns fully to
    // its built size and the column closes up again.
    EXPECT_FLOAT_EQ(c.card->Rect().Height(), 100);
    EXPECT_FLOAT_EQ(c.button->Rect().WorldRect().y, 150);
    EXPECT_FALSE(c.label->GetComponent<Text>()->Wraps()) << "the label wraps as built again";
}

TEST_F(TextFitTest, AButtonGrowsAroundItsStretchedCaptionWithItsPadding) {
    engine.SetFontScale(2);
    SceneObject& button = engine.GetScene().CreateObject("Button");
    button.Rect().SetFrame(0, 0, 100, 48);
    SceneObject& caption = button.CreateChild("Label");
    // Insets of 10 at the sides leave a line of 80. With none at top or bottom, the caption always
    // takes the button's full height.
    caption.Rect().Stretch(10, 0, 10, 0);
    Text& t = caption.AddComponent<Text>();
    t.SetText("aaaa aaaa");  // 9 × 16 = 144 units on a line of 80: two lines of 48
    t.SetFontSize(16);
    caption.AddComponent<FitToText>();  // stretched: its button fits it
    // The button measures the caption's text and sets its own height. The stretched caption then
    // follows, which is why both end at 96 + 1 + 16 = 113.
    FitToText& fit = button.AddComponent<FitToText>();
    fit.label = &t;
    fit.padding = 16;
    engine.RunFrame(0.016);
    EXPECT_FLOAT_EQ(button.Rect().Height(), 96 + 1 + 16);
    EXPECT_FLOAT_EQ(caption.Rect().Height(), 96 + 1 + 16);
}

TEST_F(TextFitTest, ABarGrowsUpwardsAndTheAreaAboveEndsWhereItStarts) {
    engine.SetFontScale(2);
    SceneObject& canvas = engine.GetScene().CreateObject("Canvas");
    canvas.Rect().SetFrame(0, 0, 360, 640);
    SceneObject& area = canvas.CreateChild("Area");
    // Insets of 56 at the top and 64 at the bottom make the area end at 576, exactly where the bar
    // starts as built.
    area.Rect().Stretch(0, 56, 0, 64);
    SceneObject& bar = canvas.CreateChild("Bar");
    bar.Rect().StretchWidth(576, 64);
    SceneObject& tab = bar.CreateChild("Tab");
    tab.Rect().SetFrame(0, 0, 70, 64);
    // Growth travels in steps: the label grows, this column makes the tab taller, the bar fits
    // itself to the tab, and the area above gives way.
    tab.AddComponent<ColumnFlow>();
    SceneObject& label = tab.CreateChild("Label");
    label.Rect().StretchWidth(38, 16, 1, 1);
    Text& t = label.AddComponent<Text>();
    t.SetText("aaaaaaaaaaaaaa");  // 14 × 11 = 154 units on 68: three lines of 33
    t.SetFontSize(11);
    label.AddComponent<FitToText>();
    FitToTallest& fit = bar.AddComponent<FitToTallest>();
    fit.source = &bar;
    fit.upward = true;
    area.AddComponent<KeepBetween>().below = &bar;
    engine.RunFrame(0.016);
    // Three lines of 33 and a unit to spare make 100 in place of 16, so 84 more. The bar becomes
    // 148 high with its top at 492, and the area must end there too.
    const float grown = 1 + 3 * 33 - 16;
    EXPECT_FLOAT_EQ(bar.Rect().Height(), 64 + grown);
    EXPECT_FLOAT_EQ(bar.Rect().WorldRect().y + bar.Rect().Height(), 640) << "the bar stays at the foot";
    EXPECT_FLOAT_EQ(area.Rect().WorldRect().y + area.Rect().Height(), bar.Rect().WorldRect().y);
}

TEST_F(TextFitTest, ACardWidensToItsWidestWordOnlyForLargerText) {
    for (float scale : {1.f, 2.f}) {
        Engine local;
        local.SetTextMeasure(&measure);
        local.SetFontScale(scale);
        SceneObject& card = local.GetScene().CreateObject("Card");
        card.Rect().SetFrame(300, 0, 128, 128);
        SceneObject& name = card.CreateChild("Name");
        // Side insets of 8 each are the 16 added to the expected width: 128 for the word, 1 to
        // spare and 16 make 145.
        name.Rect().StretchWidth(84, 40, 8, 8);
        Text& t = name.AddComponent<Text>();
        t.SetText("ab abcdefgh");  // widest word: 8 × 16 = 128 units at 2
        t.SetFontSize(16);
        FitWidthToWords& widen = card.AddComponent<FitWidthToWords>();
        widen.growLeftwards = true;
        local.RunFrame(0.016);
        const float expected = scale > 1 ? 128 + 1 + 16 : 128;
        EXPECT_FLOAT_EQ(card.Rect().Width(), expected) << scale;
        // The card was built from 300 to 428. Growing leftwards moves its left edge to 283 and
        // leaves 428 alone.
        EXPECT_FLOAT_EQ(card.Rect().WorldRect().x + card.Rect().Width(), 428) << scale << ": its right edge stays";
    }
}

// A measure made on first ask: a shell leaves its fonts loading while the scene starts.
TEST_F(TextFitTest, AMeasureMadeOnFirstAskIsMadeOnceWhetherOrNotThereIsOne) {
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "a measure" : "none");
        Engine local;
        int made = 0;
        // Counts how often the source is called. Returning null stands for having no measure,
        // which must be remembered like a real result and not asked for again.
        local.SetTextMeasureSource([&]() -> TextMeasure* {
            ++made;
            return found ? &measure : nullptr;
        });
        local.SetFontScale(2);
        // Installing the source and setting a font scale must not call it; the first need for a
        // measure does.
        EXPECT_EQ(made, 0);
        SceneObject& card = local.GetScene().CreateObject("Card");
        card.Rect().SetFrame(300, 0, 128, 128);
        SceneObject& name = card.CreateChild("Name");
        name.Rect().StretchWidth(84, 40, 8, 8);
        Text& t = name.AddComponent<Text>();
        t.SetText("ab abcdefgh");
        t.SetFontSize(16);
        card.AddComponent<FitWidthToWords>();
        local.RunFrame(0.016);
        local.RunFrame(0.016);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(local.GetTextMeasure(), found ? &measure : nullptr);
        // Without a measure the card keeps its built width even at scale 2, since there is nothing
        // to size the word with.
        EXPECT_FLOAT_EQ(card.Rect().Width(), found ? 128 + 1 + 16 : 128);
        // Repeated because GetTextMeasure was called in between: asking directly must not run the
        // source again, even when it gave null.
        EXPECT_EQ(made, 1);
    }
    // A measure set afterwards replaces one still to be made.
    Engine local;
    bool asked = false;
    local.SetTextMeasureSource([&]() -> TextMeasure* {
        asked = true;
        return nullptr;
    });
    local.SetTextMeasure(&measure);
    EXPECT_EQ(local.GetTextMeasure(), &measure);
    // The earlier read returned the measure set directly, so the pending source must have been
    // dropped without being called.
    EXPECT_FALSE(asked);
}

}  // namespace
