/*
 * Drives the press controls with pointer input and compares one shared text log with the exact
 * sequence expected. Recorded clips add "Object:clip" to that log and event listeners add their
 * own words, so a single comparison covers what happened and in which order. Typed fixtures run
 * the same tests on Button and FAB, then on Checkbox and Switch, while radio buttons get a fixture
 * that can also build their group. The fixtures add the animation player before the control,
 * because a control added without one reports an error at once and then stays inert, as the last
 * tests show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetScene.h"
#include "app/widgets/Button.h"
#include "app/widgets/Checkbox.h"
#include "app/widgets/FAB.h"
#include "app/widgets/RadioButton.h"
#include "app/widgets/RadioButtonGroup.h"
#include "app/widgets/Switch.h"
#include "engine/ui/ScrollView.h"
#include "tests/support/CapturedLog.h"

namespace {

using Log = std::vector<std::string>;
// Must lie within controlFrame, which covers x 10..110 and y 10..60.
constexpr Vec2 inside{50, 30};
constexpr Rect controlFrame{10, 10, 100, 50};

// ---- Button and FAB: every release after a press is a click -----------------------

template <typename T>
struct MomentaryClips;
// The primary template is only declared, so a type added to MomentaryKinds without its own clip
// names fails to compile instead of testing the wrong names.
template <>
struct MomentaryClips<Button> {
    static constexpr const char* down = "button_down";
    static constexpr const char* up = "button_up";
};
template <>
struct MomentaryClips<FAB> {
    static constexpr const char* down = "fab_down";
    static constexpr const char* up = "fab_up";
};

// The typed tests reach members through this-> or TestFixture because the base class depends on
// the type parameter, and unqualified names would not be looked up there.
template <typename T>
struct MomentaryFixture : ::testing::Test, WidgetScene {
    using Clips = MomentaryClips<T>;
    // Initialised before the constructor body runs but after the WidgetScene base, so the scene
    // Box works on already exists.
    SceneObject& object = Box("Control", controlFrame);
    T* control = nullptr;

    MomentaryFixture() {
        // The player comes before the control, which looks for it as it is set up. In the other
        // order the control would stay inert and the log empty.
        AddRecordingClips(object.AddComponent<AnimationPlayer>(), {Clips::down, Clips::up}, log);
        control = &object.AddComponent<T>();
        control->clickedEvent.AddListener([this] { log.push_back("clicked"); });
    }
    // Builds the entry a recorded clip leaves in the log, for example "Control:button_down".
    std::string Clip(const char* name) { return std::string("Control:") + name; }
};

using MomentaryKinds = ::testing::Types<Button, FAB>;
TYPED_TEST_SUITE(MomentaryFixture, MomentaryKinds);

TYPED_TEST(MomentaryFixture, PressPlaysDownAndReleasePlaysUpThenClicks) {
    this->Press(inside);
    EXPECT_EQ(this->log, (Log{this->Clip(TestFixture::Clips::down)}));
    this->Release(inside);
    EXPECT_EQ(this->log, (Log{this->Clip(TestFixture::Clips::down), this->Clip(TestFixture::Clips::up), "clicked"}));
}

// Where the pointer is at release, and how it got there, has no influence: a press that began on
// the control ends in the up clip and a click. The points at x 200 and 300 lie outside the frame,
// which ends at x 110.
TYPED_TEST(MomentaryFixture, ReleaseAfterLeavingOrMovingStillClicks) {
    struct Case {
        const char* what;
        std::vector<Vec2> moves;
        Vec2 release;
    };
    const Case cases[] = {
        {"released outside", {}, {300, 300}},
        {"moved far and back", {{200, 200}, {52, 31}}, inside},
        {"moved off and released off", {{300, 10}}, {300, 10}},
    };
    for (const Case& c : cases) {
        // One control serves all the cases, so entries of the previous case must go first.
        this->log.clear();
        this->Press(inside);
        for (Vec2 m : c.moves) this->Move(m);
        this->Release(c.release);
        EXPECT_EQ(this->log, (Log{this->Clip(TestFixture::Clips::down), this->Clip(TestFixture::Clips::up), "clicked"}))
            << c.what;
    }
}

// One gesture has to serve two receivers: the scroll view moves its content and the button still
// clicks. The press at y 80 lands on the item, which covers y 50..110, and the 40 units of travel
// are enough to start a scroll.
TEST(ButtonInScrollView, ADraggedPressIsStillAClick) {
    WidgetScene s;
    SceneObject& view = s.Box("List", {0, 0, 360, 200});
    SceneObject& content = s.scene.CreateObject("Content", &view);
    // The content is 1000 high in a view of 200, which leaves room to scroll.
    content.Rect().SetFrame(0, 0, 360, 1000);
    view.AddComponent<ScrollView>().content.Reset(&content);
    SceneObject& buttonObject = s.Box("Item", {0, 50, 360, 60}, &content);
    // No clips are recorded here, but the player is still needed: without one the button would
    // fire no click at all.
    buttonObject.AddComponent<AnimationPlayer>();
    auto& button = buttonObject.AddComponent<Button>();
    int clicks = 0;
    button.clickedEvent.AddListener([&] { ++clicks; });

    s.Press({100, 80});
    s.Move({100, 40});
    s.Release({100, 40});
    EXPECT_NE(content.Rect().AnchoredPosition().y, 0) << "the list scrolled";
    EXPECT_EQ(clicks, 1);
}

// Scene listeners and code listeners are kept apart. RemoveAllListeners drops "old code" and
// leaves "scene", which then runs ahead of the newly added "new code".
TEST(ButtonEvents, SceneListenersStayAndRunBeforeCodeListeners) {
    WidgetScene s;
    SceneObject& o = s.Box("OkButton", controlFrame);
    o.AddComponent<AnimationPlayer>();
    auto& button = o.AddComponent<Button>();
    button.clickedEvent.AddSceneListener([&] { s.log.push_back("scene"); });
    button.clickedEvent.AddListener([&] { s.log.push_back("old code"); });
    // What the alert panel does before it shows.
    button.clickedEvent.RemoveAllListeners();
    button.clickedEvent.AddListener([&] { s.log.push_back("new code"); });
    s.Tap(inside);
    EXPECT_EQ(s.log, (Log{"scene", "new code"}));
}

// ---- Checkbox and Switch: each release toggles --------------------------------------

template <typename T>
struct ToggleClips;
template <>
struct ToggleClips<Checkbox> {
    static constexpr const char* on = "checkbox_on";
    static constexpr const char* off = "checkbox_off";
};
template <>
struct ToggleClips<Switch> {
    static constexpr const char* on = "switch_on";
    static constexpr const char* off = "switch_off";
};

// Unlike MomentaryFixture this builds nothing in its constructor. Each test calls Build first, and
// until then control is null.
template <typename T>
struct ToggleFixture : ::testing::Test, WidgetScene {
    using Clips = ToggleClips<T>;
    T* control = nullptr;

    // Built as the scene loads, so the starting value is in place when it comes alive.
    void Build(bool startValue) {
        // Runs the setup inside Load so that value and listener are in place before the control
        // comes alive. A start event, if there were one, would therefore show up in the log.
        scene.Load([&](Scene&) {
            SceneObject& o = Box("Toggle", controlFrame);
            AddRecordingClips(o.AddComponent<AnimationPlayer>(), {Clips::on, Clips::off}, log);
            control = &o.AddComponent<T>();
            // Writes the field directly. SetValue would play a clip for the change, which would
            // blur what the start itself plays.
            control->value = startValue;
            control->valueChangedEvent.AddListener(
                [this](bool v) { log.push_back(std::string("changed:") + (v ? "true" : "false")); });
        });
    }
    std::string Clip(const char* name) { return std::string("Toggle:") + name; }
};

using ToggleKinds = ::testing::Types<Checkbox, Switch>;
TYPED_TEST_SUITE(ToggleFixture, ToggleKinds);

// A start value of false leaves the control untouched, with no clip and isAnimated false. A start
// value of true plays the on clip, but the changed event stays silent in both cases.
TYPED_TEST(ToggleFixture, StartsInTheStoredStatePlayingOnlyTheOnClip) {
    using Clips = typename TestFixture::Clips;
    this->Build(false);
    EXPECT_TRUE(this->log.empty());
    EXPECT_FALSE(this->control->isAnimated);

    // The second Build points control at a new object, so the first one is kept here to check
    // later that it still holds false.
    TypeParam* offOne = this->control;
    this->log.clear();
    this->Build(true);
    EXPECT_EQ(this->log, (Log{this->Clip(Clips::on)}));
    EXPECT_TRUE(this->control->Value());
    EXPECT_TRUE(this->control->isAnimated);
    EXPECT_FALSE(offOne->Value());
}

// The toggle happens on release, wherever the pointer is by then. The clip is logged before the
// event, and the event carries the new value.
TYPED_TEST(ToggleFixture, EachReleaseInvertsPlaysAndReports) {
    using Clips = typename TestFixture::Clips;
    this->Build(false);
    this->Press(inside);
    EXPECT_TRUE(this->log.empty()) << "a press does nothing";
    this->Release(inside);
    EXPECT_EQ(this->log, (Log{this->Clip(Clips::on), "changed:true"}));
    this->log.clear();
    this->Tap(inside);
    EXPECT_EQ(this->log, (Log{this->Clip(Clips::off), "changed:false"}));
    EXPECT_FALSE(this->control->Value());
    // Released off the control: still a toggle.
    this->log.clear();
    this->Press(inside);
    this->Release({300, 300});
    EXPECT_EQ(this->log, (Log{this->Clip(Clips::on), "changed:true"}));
}

// Writing the value from code plays the matching clip but raises no event, unlike a release by the
// user.
TYPED_TEST(ToggleFixture, SettingValuePlaysOnlyOnAChangeAndNeverReports) {
    using Clips = typename TestFixture::Clips;
    this->Build(false);
    struct Case {
        bool set;
        Log expected;
    };
    // The order matters, since each case starts from the value the one before left: false to
    // false, false to true, true to true, true to false. Only the second and the fourth are
    // changes, so only they expect a clip.
    const Case cases[] = {
        {false, {}},
        {true, {this->Clip(Clips::on)}},
        {true, {}},
        {false, {this->Clip(Clips::off)}},
    };
    for (const Case& c : cases) {
        this->log.clear();
        this->control->SetValue(c.set);
        EXPECT_EQ(this->log, c.expected) << "set " << c.set;
        EXPECT_EQ(this->control->Value(), c.set);
    }
}

// ---- RadioButton and its group ---------------------------------------------------------

struct RadioFixture : ::testing::Test, WidgetScene {
    // Stays null until AddGroup runs. AddRadio takes the pointer by value, so a test must call
    // AddGroup before it passes group, or the button ends up in no group.
    RadioButtonGroup* group = nullptr;

    // Call it inside scene.Load when the start value matters, because selected is written after
    // the component is added. Passing null for inGroup makes a button that stands alone.
    RadioButton& AddRadio(const std::string& name, float y, bool selected, RadioButtonGroup* inGroup,
                          SceneObject* parent = nullptr) {
        SceneObject& o = Box(name, {10, y, 100, 40}, parent);
        AddRecordingClips(o.AddComponent<AnimationPlayer>(), {"radiobutton_on", "radiobutton_off"}, log);
        auto& r = o.AddComponent<RadioButton>();
        r.buttonGroup.Reset(inGroup);
        r.value = selected;
        // The name is captured by copy, as the listener outlives this call and its reference
        // parameter.
        r.clickedEvent.AddListener([this, name] { log.push_back(name + ":clicked"); });
        return r;
    }
    void AddGroup() {
        group = &scene.CreateObject("Group").AddComponent<RadioButtonGroup>();
        group->optionSelectedEvent.AddListener([this](SceneObject* o) { log.push_back("selected:" + o->Name()); });
    }
    // The middle of a button placed at y, as each is 40 high and covers x 10..110. At(50) gives
    // (50, 70).
    static Vec2 At(float y) { return {50, y + 20}; }
};

// The fixed order on a release is the group's event, the old member's off clip, the new member's
// on clip, and the clicked event last. Code listening to the group therefore runs before either
// clip has played.
TEST_F(RadioFixture, SelectingTurnsTheOtherOffInTheExactOrder) {
    RadioButton *q = nullptr, *r = nullptr, *other = nullptr;
    scene.Load([&](Scene&) {
        AddGroup();
        q = &AddRadio("Q", 0, true, group);
        r = &AddRadio("R", 50, false, group);
        other = &AddRadio("Other", 100, true, nullptr);
    });
    // A member that starts selected runs the group's selection as it comes alive.
    EXPECT_EQ(log, (Log{"selected:Q", "Q:radiobutton_on", "Other:radiobutton_on"}));

    // Samples R from within the group's event. Both flags must already be true there, even though
    // R's on clip is logged later, so a listener can rely on the new member's state.
    bool rOnWhenAnnounced = false, rAnimatedWhenAnnounced = false;
    group->optionSelectedEvent.AddListener([&](SceneObject*) {
        rOnWhenAnnounced = r->value;
        rAnimatedWhenAnnounced = r->isAnimated;
    });
    log.clear();
    Tap(At(50));
    EXPECT_EQ(log, (Log{"selected:R", "Q:radiobutton_off", "R:radiobutton_on", "R:clicked"}));
    EXPECT_TRUE(rOnWhenAnnounced);
    EXPECT_TRUE(rAnimatedWhenAnnounced);
    EXPECT_FALSE(q->Value());
    EXPECT_TRUE(r->Value());
    EXPECT_TRUE(other->Value()) << "a button of no group is not affected";
}

// Tapping the member that is already on is not a toggle: there is no clip, no group event and not
// even a click.
TEST_F(RadioFixture, ReleasingOnTheSelectedOneChangesAndFiresNothing) {
    scene.Load([&](Scene&) {
        AddGroup();
        AddRadio("Q", 0, true, group);
        AddRadio("R", 50, false, group);
    });
    log.clear();
    Tap(At(0));
    EXPECT_TRUE(log.empty());
}

// With no group nothing ever turns the button off again by tapping. The first tap selects and
// clicks, the second is ignored, and the neighbour without a group keeps its own selection.
TEST_F(RadioFixture, WithoutAGroupItSelectsOnceAndCannotBeDeselected) {
    RadioButton* lone = nullptr;
    RadioButton* neighbour = nullptr;
    scene.Load([&](Scene&) {
        lone = &AddRadio("Lone", 0, false, nullptr);
        neighbour = &AddRadio("Neighbour", 50, true, nullptr);
    });
    log.clear();
    Tap(At(0));
    EXPECT_EQ(log, (Log{"Lone:radiobutton_on", "Lone:clicked"}));
    log.clear();
    Tap(At(0));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(lone->Value());
    EXPECT_TRUE(neighbour->Value());
}

// The group turns off only members whose objects are active. Hidden keeps true while R gets
// selected, so code that reads the members must not assume that at most one holds true.
TEST_F(RadioFixture, MemberOnAnInactiveObjectKeepsItsValue) {
    RadioButton *hidden = nullptr, *offMember = nullptr;
    SceneObject* panel = nullptr;
    scene.Load([&](Scene&) {
        AddGroup();
        panel = &scene.CreateObject("Panel");
        hidden = &AddRadio("Hidden", 0, true, group, panel);
        offMember = &AddRadio("Off", 100, false, group);
        AddRadio("R", 50, false, group);
    });
    // Deactivated only after loading, so Hidden was already the selected member when its panel
    // went away.
    panel->SetActive(false);
    log.clear();
    Tap(At(50));
    EXPECT_EQ(log, (Log{"selected:R", "R:radiobutton_on", "R:clicked"})) << "an off member plays nothing";
    EXPECT_TRUE(hidden->Value());
    EXPECT_FALSE(offMember->Value());
}

// SetValue(true) takes the same path through the group as a release, with only the clicked event
// left out.
TEST_F(RadioFixture, SettingValueTrueSelectsThroughTheGroupWithoutAClick) {
    RadioButton *q = nullptr, *r = nullptr;
    scene.Load([&](Scene&) {
        AddGroup();
        q = &AddRadio("Q", 0, true, group);
        r = &AddRadio("R", 50, false, group);
    });
    log.clear();
    r->SetValue(true);
    EXPECT_EQ(log, (Log{"selected:R", "Q:radiobutton_off", "R:radiobutton_on"}));
    log.clear();
    // Writing false bypasses the group: there is no group event and no other member steps in, so
    // the group is left with nothing selected.
    r->SetValue(false);
    EXPECT_EQ(log, (Log{"R:radiobutton_off"}));
    EXPECT_FALSE(q->Value());
}

// ---- A control without its animation player ---------------------------------------------

template <typename T>
void ExpectInertWithoutPlayer(const char* kind) {
    // Has to exist before the control is added, because the error is logged during AddComponent.
    CapturedLog captured;
    WidgetScene s;
    // The parent is there so that the message can be checked for the object's path,
    // "Panel/Broken", and not just its own name.
    SceneObject& panel = s.scene.CreateObject("Panel");
    SceneObject& o = s.Box("Broken", controlFrame, &panel);
    auto& control = o.AddComponent<T>();
    EXPECT_TRUE(captured.Contains(LogLevel::error, "Panel/Broken")) << kind;
    EXPECT_TRUE(captured.Contains(LogLevel::error, "no animation player")) << kind;
    EXPECT_TRUE(captured.Contains(LogLevel::error, kind)) << kind;
    // Input and a few frames must neither crash the control nor make it pick up a player later.
    s.Tap(inside);
    s.Frames(2);
    EXPECT_FALSE(control.anim) << kind;
}

TEST(ControlWithoutPlayer, IsReportedAtSetupAndStaysInert) {
    ExpectInertWithoutPlayer<Button>("Button");
    ExpectInertWithoutPlayer<FAB>("FAB");
    ExpectInertWithoutPlayer<Checkbox>("Checkbox");
    ExpectInertWithoutPlayer<Switch>("Switch");
    ExpectInertWithoutPlayer<RadioButton>("RadioButton");
}

// Listeners are attached to controls that were set up without a player. The shared counter must
// stay at 0 and both stored values false, so an inert control neither reports nor changes state.
TEST(ControlWithoutPlayer, FiresNothingOnRelease) {
    CapturedLog captured;
    WidgetScene s;
    SceneObject& a = s.Box("Button", {0, 0, 50, 50});
    auto& button = a.AddComponent<Button>();
    SceneObject& b = s.Box("Checkbox", {100, 0, 50, 50});
    auto& checkbox = b.AddComponent<Checkbox>();
    SceneObject& c = s.Box("Radio", {200, 0, 50, 50});
    auto& radio = c.AddComponent<RadioButton>();
    int events = 0;
    button.clickedEvent.AddListener([&] { ++events; });
    checkbox.valueChangedEvent.AddListener([&](bool) { ++events; });
    radio.clickedEvent.AddListener([&] { ++events; });
    // Taps the middle of each 50 by 50 box, which start at x 0, 100 and 200.
    for (Vec2 p : {Vec2{25, 25}, Vec2{125, 25}, Vec2{225, 25}}) s.Tap(p);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(checkbox.Value());
    EXPECT_FALSE(radio.Value());
}

}  // namespace
