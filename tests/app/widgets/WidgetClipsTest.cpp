/*
 * Checks how widget controls move the highlight on their own drawable and push their accent colour
 * to colour receivers. The clip tests build a ClipScene, add clips, send pointer input or play
 * clips by name, run frames, then read the blend ratio or the drawn colour. The typed test at the
 * end runs one colour check on seven controls. A control's colour is set before the first frame,
 * because that frame starts the control and the start pushes the colour.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetScene.h"
#include "app/widgets/Button.h"
#include "app/widgets/Checkbox.h"
#include "app/widgets/DynamicColor.h"
#include "app/widgets/FAB.h"
#include "app/widgets/InterpolateColor.h"
#include "app/widgets/RadioButton.h"
#include "app/widgets/RatingBar.h"
#include "app/widgets/Seekbar.h"
#include "app/widgets/Switch.h"
#include "app/widgets/WidgetClips.h"

namespace {

constexpr Color idle{1, 1, 1, 1};
constexpr Color accent{0, 0.5f, 1, 1};

// A control object with a highlight receiver on its own drawable and one owned by
// someone else, so a clip must move only the control's own.
struct ClipScene : WidgetScene {
    SceneObject& object = Box("Control", {10, 10, 100, 50});
    // As a child of Control, this object is within reach of a clip that looks through the children
    // without checking parentObject.
    SceneObject& foreign = Box("Foreign", {0, 0, 10, 10}, &object);
    InterpolateColor& highlight = object.AddComponent<InterpolateColor>();
    InterpolateColor& foreignBlend = foreign.AddComponent<InterpolateColor>();
    AnimationPlayer& anim = object.AddComponent<AnimationPlayer>();

    ClipScene() {
        // colorA is what shows at ratio 0. The other end of the blend is not set here; the tests
        // expect it to come from the control's color.
        highlight.colorA = idle;
        highlight.parentObject.Reset(&object);
        foreignBlend.parentObject.Reset(&foreign);
    }
    Color Shown() const { return object.GetComponent<Image>()->GetColor(); }
};

// Clips added at once or made on the first press: the button looks the same either way.
TEST(WidgetClips, StandardButtonClipsHighlightWhilePressed) {
    const std::pair<const char*, void (*)(AnimationPlayer&)> ways[] = {
        {"added at once", [](AnimationPlayer& anim) { AddStandardButtonClips(anim); }},
        {"made on first use", [](AnimationPlayer& anim) { anim.AddClipsOnFirstUse(&AddStandardButtonClips); }},
    };
    for (const auto& [way, add] : ways) {
        SCOPED_TRACE(way);
        ClipScene s;
        add(s.anim);
        auto& button = s.object.AddComponent<Button>();
        button.color = accent;
        s.Frames(1);
        ExpectColorNear(s.Shown(), idle, "idle");
        s.Press({50, 30});
        // Twenty frames of 1/60 s are about 0.33 s, so the clip must be over by then and end on
        // exactly 1.
        s.Frames(20);
        EXPECT_EQ(s.highlight.ratio, 1);
        ExpectColorNear(s.Shown(), accent, "pressed");
        EXPECT_EQ(s.foreignBlend.ratio, 0) << "another control's receiver";
        s.Release({50, 30});
        s.Frames(20);
        EXPECT_EQ(s.highlight.ratio, 0);
        ExpectColorNear(s.Shown(), idle, "released");
        // The streamed text is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(s.engineMessages.empty()) << s.engineMessages.front();
    }
}

int clipsMade = 0;
void CountedButtonClips(AnimationPlayer& anim) {
    ++clipsMade;
    AddStandardButtonClips(anim);
}

TEST(WidgetClips, ClipsOnFirstUseAreMadeOnceWhenFirstAskedFor) {
    ClipScene s;
    clipsMade = 0;
    s.anim.AddClipsOnFirstUse(&CountedButtonClips);
    s.object.AddComponent<Button>().color = accent;
    s.Frames(5);
    EXPECT_EQ(clipsMade, 0) << "made before any press";
    // Two presses and two releases need a clip four times, yet the maker may run once.
    for (int press = 0; press < 2; ++press) {
        s.Press({50, 30});
        s.Frames(20);
        s.Release({50, 30});
        s.Frames(20);
    }
    EXPECT_EQ(clipsMade, 1);
    EXPECT_TRUE(s.anim.HasClip("button_up"));

    // A clip added by name after the maker was given replaces the maker's, as it would
    // had the maker's clips been added at once.
    ClipScene later;
    clipsMade = 0;
    later.anim.AddClipsOnFirstUse(&CountedButtonClips);
    bool ownPlayed = false;
    // AddClip has to run the maker first, so the count is 1 before anything plays. This clip sets
    // a flag and leaves the highlight alone, so a ratio of 0 shows that the maker's button_down
    // did not run.
    later.anim.AddClip({"button_down", 0, [&ownPlayed](SceneObject&, float) { ownPlayed = true; }});
    EXPECT_EQ(clipsMade, 1);
    later.anim.Play("button_down");
    EXPECT_TRUE(ownPlayed);
    EXPECT_EQ(later.highlight.ratio, 0);
}

TEST(WidgetClips, ReleaseMidwayEasesBackFromWhereThePressLeftOff) {
    ClipScene s;
    AddStandardButtonClips(s.anim);
    s.object.AddComponent<Button>().color = accent;
    s.Press({50, 30});
    // Three frames with the one inside Press, about 0.05 s, stop partway through the clip.
    s.Frames(2);
    const float reached = s.highlight.ratio;
    ASSERT_GT(reached, 0);
    ASSERT_LT(reached, 1);
    // Release() would run a frame of 1/60 s and move the blend. A frame of zero length starts the
    // release clip with no time passed.
    s.engine.QueuePointerUp({50, 30});
    s.engine.RunFrame(0);
    EXPECT_FLOAT_EQ(s.highlight.ratio, reached) << "no jump when the release clip starts";
    s.Frames(20);
    EXPECT_EQ(s.highlight.ratio, 0);
}

TEST(WidgetClips, EveryControlGetsTheClipsItPlays) {
    struct Case {
        const char* kind;
        void (*add)(AnimationPlayer&);
        std::vector<std::string> clips;
    };
    const Case cases[] = {
        {"Button", AddStandardButtonClips, {"button_down", "button_up"}},
        {"FAB", AddStandardFABClips, {"fab_down", "fab_up"}},
        {"Checkbox", AddStandardCheckboxClips, {"checkbox_on", "checkbox_off"}},
        {"Switch", AddStandardSwitchClips, {"switch_on", "switch_off"}},
        {"RadioButton", AddStandardRadioButtonClips, {"radiobutton_on", "radiobutton_off"}},
        {"Seekbar", AddStandardSeekbarClips, {"seekbar_down", "seekbar_up"}},
    };
    for (const Case& c : cases) {
        ClipScene s;
        c.add(s.anim);
        // targets[i] belongs to clips[i], so each case names the clip that leads to 1 first and
        // has at most two names.
        const float targets[] = {1, 0};
        for (std::size_t i = 0; i < c.clips.size(); ++i) {
            ASSERT_TRUE(s.anim.HasClip(c.clips[i])) << c.kind << " " << c.clips[i];
            s.anim.Play(c.clips[i]);
            s.Frames(20);
            EXPECT_EQ(s.highlight.ratio, targets[i]) << c.kind << " " << c.clips[i];
        }
    }
}

TEST(WidgetClips, CheckboxThatStartsOnShowsOn) {
    ClipScene s;
    s.scene.Load([&](Scene&) {
        AddStandardCheckboxClips(s.anim);
        auto& checkbox = s.object.AddComponent<Checkbox>();
        checkbox.color = accent;
        // The value is already true when the first frame starts the checkbox, so the start alone
        // has to show it as on.
        checkbox.value = true;
    });
    s.Frames(20);
    ExpectColorNear(s.Shown(), accent, "on at start");
    s.Tap({50, 30});
    s.Frames(20);
    ExpectColorNear(s.Shown(), idle, "off after a release");
}

// ---- UpdateColors at start and on request, for every control ---------------------------

template <typename T>
void AddParts(SceneObject&) {}
template <>
void AddParts<Seekbar>(SceneObject& o) {
    for (const char* name : {"Background", "Knob_shadow", "Fill"}) o.CreateChild(name).AddComponent<Image>();
}
template <>
void AddParts<RatingBar>(SceneObject& o) {
    o.CreateChild("Mask").AddComponent<Image>();
}

// A new control joins the check by being listed in AllControls, with an AddParts specialisation if
// it needs child images.
template <typename T>
struct ControlColors : ::testing::Test {};
using AllControls = ::testing::Types<Button, FAB, Checkbox, Switch, RadioButton, Seekbar, RatingBar>;
TYPED_TEST_SUITE(ControlColors, AllControls);

TYPED_TEST(ControlColors, StartPushesTheAccentAndUpdateColorsPushesItAgain) {
    WidgetScene s;
    TypeParam* control = nullptr;
    Image* tinted = nullptr;
    s.scene.Load([&](Scene& scene) {
        SceneObject& o = scene.CreateObject("Control");
        AddParts<TypeParam>(o);
        o.AddComponent<AnimationPlayer>();
        SceneObject& label = o.CreateChild("Label");
        tinted = &label.AddComponent<Image>();
        tinted->SetColor(idle);
        auto& receiver = label.AddComponent<DynamicColor>();
        receiver.parentObject.Reset(&o);
        // Halves red, green and blue and leaves alpha: {0.2, 0.4, 0.8, 1} shows as {0.1, 0.2, 0.4,
        // 1}.
        receiver.vFactor = 0.5f;
        control = &o.AddComponent<TypeParam>();
        control->color = {0.2f, 0.4f, 0.8f, 1};
    });
    ExpectColorNear(tinted->GetColor(), idle, "before the start");
    s.Frames(1);
    ExpectColorNear(tinted->GetColor(), {0.1f, 0.2f, 0.4f, 1}, "after the start");
    control->color = {1, 1, 1, 1};
    // No frame runs before the next check, so the call itself must reach the receiver.
    control->UpdateColors();
    ExpectColorNear(tinted->GetColor(), {0.5f, 0.5f, 0.5f, 1}, "recoloured");
}

}  // namespace
