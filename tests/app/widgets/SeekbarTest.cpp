/*
 * Checks a slider that maps a pointer position to a value between a minimum and a maximum, then
 * shows it through a fill image and a knob. Drag steps and the release set the value and move both
 * parts, whereas a press only plays a clip and a value written from code is not shown until Apply.
 * SeekbarScene builds the bar with a chosen list of named children, so a test can leave one out.
 * Clips and events go to a single log that fixes their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetScene.h"
#include "app/widgets/Seekbar.h"
#include "tests/support/CapturedLog.h"

namespace {

using Log = std::vector<std::string>;

// The bar sits at x 20..220 on screen; its track spans the whole bar.
constexpr float seekbarX = 20;
// Also the full travel of the knob: a relative value of 1 puts it at x 200.
constexpr float seekbarWidth = 200;
constexpr float seekbarY = 100;

// The fill and knob pointers stay null if their child is left out of the list, so KnobX and the
// fill checks need the default children.
struct SeekbarScene : WidgetScene {
    SceneObject* bar = nullptr;
    Seekbar* seekbar = nullptr;
    Image* fill = nullptr;
    SceneObject* knob = nullptr;

    // `configure` runs before the bar comes alive.
    explicit SeekbarScene(const std::function<void(Seekbar&)>& configure = {},
                          std::vector<std::string> children = {"Background", "Knob_shadow", "Fill"}) {
        scene.Load([&](Scene&) {
            bar = &Box("Volume", {seekbarX, seekbarY, seekbarWidth, 40});
            for (const std::string& name : children) {
                SceneObject& child = Box(name, {0, 0, seekbarWidth, 40}, bar);
                if (name == "Knob_shadow") {
                    child.Rect().SetFrame(0, 0, 20, 40);
                    knob = &child;
                }
                if (name == "Fill") {
                    fill = child.GetComponent<Image>();
                    fill->SetFilled(true);
                    // A start fill that matches no value the tests expect, so finding 0.3 later
                    // shows that the bar has not written to it.
                    fill->SetFillAmount(0.3f);
                }
            }
            AddRecordingClips(bar->AddComponent<AnimationPlayer>(), {"seekbar_down", "seekbar_up"}, log);
            seekbar = &bar->AddComponent<Seekbar>();
            seekbar->minValue = 0;
            seekbar->maxValue = 10;
            // Runs after the default range of 0 to 10 is set, so it can replace it, and before the
            // listeners are attached.
            if (configure) configure(*seekbar);
            // std::to_string writes six decimals, hence entries such as "changed:3.000000".
            seekbar->valueChangedEvent.AddListener([this](float v) { log.push_back("changed:" + std::to_string(v)); });
            seekbar->releasedEvent.AddListener([this](float v) { log.push_back("released:" + std::to_string(v)); });
        });
    }
    static Vec2 At(float fraction) { return {seekbarX + fraction * seekbarWidth, seekbarY + 20}; }
    float KnobX() const { return knob->Rect().AnchoredPosition().x; }
    // Press in the middle of the bar, release at `fraction` of its width.
    void PressAndReleaseAt(float fraction) {
        Press(At(0.5f));
        Release(At(fraction));
    }
};

TEST(Seekbar, ReleasePositionSetsTheValue) {
    struct Case {
        const char* what;
        float minValue, maxValue;
        bool wholeNumbers, inverted;
        float fraction;
        float value, relative, knobX;
    };
    // Whole-number ties go to even: 2.5 becomes 2 and 3.5 becomes 4. The relative value is worked
    // out from the rounded one, and clamping follows rounding: from 0.5 to 10, 50 % gives 5.25,
    // then 5, then 4.5 / 9.5, while 0.5 would round to 0 and is held at 0.5. Inverted, 25 % gives
    // 7.5 with the knob still at 50, under the pointer. A range narrower than 0.001 has relative
    // value 1, which avoids dividing by almost nothing.
    const Case cases[] = {
        {"45 %", 0, 10, false, false, 0.45f, 4.5f, 0.45f, 90},
        {"45 %, whole numbers", 0, 10, true, false, 0.45f, 4, 0.4f, 80},
        {"55 %", 0, 10, false, false, 0.55f, 5.5f, 0.55f, 110},
        {"55 %, whole numbers", 0, 10, true, false, 0.55f, 6, 0.6f, 120},
        {"25 %, halfway goes to even", 0, 10, true, false, 0.25f, 2, 0.2f, 40},
        {"35 %, halfway goes to even", 0, 10, true, false, 0.35f, 4, 0.4f, 80},
        {"left of the track", 0, 10, false, false, -0.3f, 0, 0, 0},
        {"right of the track", 0, 10, false, false, 1.4f, 10, 1, 200},
        {"inverted, left end", 0, 10, false, true, 0, 10, 1, 0},
        {"inverted, 25 %", 0, 10, false, true, 0.25f, 7.5f, 0.75f, 50},
        {"inverted, right of the track", 0, 10, false, true, 1.2f, 0, 0, 200},
        {"min equal to max", 3, 3, false, false, 0.2f, 3, 1, 200},
        {"min within 0.001 of max", 3, 3.0005f, false, false, 0.2f, 3.0001f, 1, 200},
        {"min equal to max, inverted", 3, 3, false, true, 0.2f, 3, 1, 0},
        {"0.5 to 10, whole numbers, at the start", 0.5f, 10, true, false, 0, 0.5f, 0, 0},
        {"0.5 to 10, whole numbers, left of the start", 0.5f, 10, true, false, -0.2f, 0.5f, 0, 0},
        {"0.5 to 10, whole numbers, 50 %", 0.5f, 10, true, false, 0.5f, 5, 4.5f / 9.5f, 200 * 4.5f / 9.5f},
    };
    for (const Case& c : cases) {
        SeekbarScene s([&](Seekbar& b) {
            b.minValue = c.minValue;
            b.maxValue = c.maxValue;
            b.wholeNumbers = c.wholeNumbers;
            b.inverted = c.inverted;
        });
        s.PressAndReleaseAt(c.fraction);
        EXPECT_NEAR(s.seekbar->Value(), c.value, 1e-4) << c.what;
        EXPECT_NEAR(s.seekbar->relativeValue, c.relative, 1e-5) << c.what;
        EXPECT_NEAR(s.fill->FillAmount(), c.relative, 1e-5) << c.what;
        EXPECT_NEAR(s.KnobX(), c.knobX, 1e-3) << c.what;
        EXPECT_EQ(s.knob->Rect().AnchoredPosition().y, 0) << c.what;
    }
}

// The release is itself a step, so it reports the change to 8 first, then plays the up clip and
// raises the released event last. A listener to that event can rely on the final value being set.
TEST(Seekbar, DragStepsReportEachChangeAndTheReleaseReportsLast) {
    SeekbarScene s;
    s.Press(s.At(0.1f));
    EXPECT_EQ(s.log, (Log{"Volume:seekbar_down"}));
    EXPECT_EQ(s.seekbar->Value(), 0) << "a press does not move the value";
    s.Move(s.At(0.3f));  // past the threshold: begin drag and the first drag step
    s.Move(s.At(0.6f));
    s.Release(s.At(0.8f));
    EXPECT_EQ(s.log, (Log{"Volume:seekbar_down", "changed:3.000000", "changed:6.000000", "changed:8.000000",
                          "Volume:seekbar_up", "released:8.000000"}));
}

TEST(Seekbar, PressWithoutReleaseChangesOnlyTheClip) {
    SeekbarScene s;
    s.Press(s.At(0.7f));
    s.Frames(3);
    EXPECT_EQ(s.log, (Log{"Volume:seekbar_down"}));
    EXPECT_EQ(s.seekbar->Value(), 0);
    EXPECT_EQ(s.fill->FillAmount(), 0.3f);
}

// SetValue clamps to the range and updates relativeValue at once, but raises no event and leaves
// the picture alone. After Apply, 2.5 out of 10 shows as a fill of 0.25 and a knob at 50.
TEST(Seekbar, WritingValueClampsButMovesNothingUntilApply) {
    struct Case {
        float written, stored, relative;
    };
    const Case cases[] = {{-4, 0, 0}, {12, 10, 1}, {2.5f, 2.5f, 0.25f}};
    for (const Case& c : cases) {
        SeekbarScene s;
        s.seekbar->SetValue(c.written);
        EXPECT_EQ(s.seekbar->Value(), c.stored);
        EXPECT_FLOAT_EQ(s.seekbar->relativeValue, c.relative);
        EXPECT_EQ(s.fill->FillAmount(), 0.3f);
        EXPECT_EQ(s.KnobX(), 0);
        EXPECT_TRUE(s.log.empty()) << "no event";
        s.seekbar->Apply();
        EXPECT_FLOAT_EQ(s.fill->FillAmount(), c.relative);
        EXPECT_FLOAT_EQ(s.KnobX(), c.relative * seekbarWidth);
    }
}

// A value set before the bar comes alive is stored but not drawn, even after some frames, so the
// fill and the knob keep their laid-out state.
TEST(Seekbar, StartingValueIsNotShownUntilTheFirstStep) {
    SeekbarScene s([](Seekbar& b) { b.value = 7; });
    s.Frames(2);
    EXPECT_EQ(s.fill->FillAmount(), 0.3f);
    EXPECT_EQ(s.KnobX(), 0);
}

// Each of the three children is required by its exact name. If one is missing, the error names it
// together with the bar, and neither the clips nor the events fire, though press, drag and release
// are all sent.
TEST(Seekbar, MissingPartIsReportedAndTheBarStaysInert) {
    struct Case {
        std::vector<std::string> children;
        const char* missing;
    };
    const Case cases[] = {
        {{"Knob_shadow", "Fill"}, "Background"},
        {{"Background", "Fill"}, "Knob_shadow"},
        {{"Background", "Knob_shadow"}, "Fill"},
        {{"Background", "Knob_shadow", "fill"}, "Fill"},  // names are exact
    };
    for (const Case& c : cases) {
        CapturedLog captured;
        // The empty configure is skipped by the check in the constructor, so only the children
        // differ between cases.
        SeekbarScene s({}, c.children);
        EXPECT_TRUE(captured.Contains(LogLevel::error, std::string("\"") + c.missing + "\"")) << c.missing;
        EXPECT_TRUE(captured.Contains(LogLevel::error, "Volume")) << c.missing;
        s.Press(s.At(0.2f));
        s.Move(s.At(0.5f));
        s.Release(s.At(0.6f));
        EXPECT_EQ(s.seekbar->Value(), 0) << c.missing;
        EXPECT_TRUE(s.log.empty()) << c.missing;
    }
}

TEST(Seekbar, InactivePartIsNotFoundButFetchingAgainFindsIt) {
    CapturedLog captured;
    // Fill is hidden before the bar looks for its parts, so it counts as missing although the
    // object exists and s.fill already points to its image.
    SeekbarScene s([](Seekbar& b) { b.Object().FindChild("Fill")->SetActive(false); });
    EXPECT_TRUE(captured.Contains(LogLevel::error, "\"Fill\""));
    EXPECT_EQ(s.seekbar->Fill(), nullptr);
    s.bar->FindChild("Fill")->SetActive(true);
    // Looks the parts up again. From here the bar works as if it had been complete from the start:
    // a release at half its width gives 5.
    s.seekbar->FetchReferences();
    EXPECT_EQ(s.seekbar->Fill(), s.fill);
    s.PressAndReleaseAt(0.5f);
    EXPECT_EQ(s.seekbar->Value(), 5);
}

}  // namespace
