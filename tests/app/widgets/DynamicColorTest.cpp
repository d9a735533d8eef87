/*
 * Checks how an accent colour travels from a control to the drawables it tints. A Button passes
 * its colour through UpdateColors to the receivers whose parentObject names that control.
 * DynamicColor turns the accent into a shade by scaling saturation and value, and writes it at
 * once to the Image or Text beside it. InterpolateColor stores the shade as colorB and blends it
 * with colorA by a ratio, again whenever that ratio changes between frames. The first fixtures
 * call UpdateColor directly, while the last one builds whole controls and lets the first frame
 * start them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetScene.h"
#include "app/widgets/Button.h"
#include "app/widgets/DynamicColor.h"
#include "app/widgets/InterpolateColor.h"
#include "engine/ui/Text.h"

namespace {

// The members are initialised in the order they are declared, and each needs the one before it:
// the box brings the Image, and the receiver is added to the same object so that it finds that
// Image.
struct DynamicColorFixture : ::testing::Test, WidgetScene {
    SceneObject& holder = Box("Label", {0, 0, 50, 20});
    Image& image = *holder.GetComponent<Image>();
    DynamicColor& receiver = holder.AddComponent<DynamicColor>();
};

TEST_F(DynamicColorFixture, ShadeFollowsTheHexconeModelWithoutClamping) {
    struct Case {
        const char* what;
        Color accent;
        float sFactor, vFactor;
        Color expected;
    };
    // For the accent (0.2, 0.4, 0.8), V is 0.8 and S is (0.8 - 0.2) / 0.8 = 0.75. Doubling the
    // saturation gives S = 1.5, so the smallest component becomes 0.8 * (1 - 1.5) = -0.4, and the
    // middle one, two thirds of the way down from V, becomes 0.8 * (1 - 1.5 * 2 / 3) = 0. A clamp
    // on S or on the result would break this row and the rows with value 2.
    const Case cases[] = {
        {"factors 1 keep the colour", {0.2f, 0.4f, 0.8f, 1}, 1, 1, {0.2f, 0.4f, 0.8f, 1}},
        {"value 0 is black", {0.2f, 0.4f, 0.8f, 1}, 1, 0, {0, 0, 0, 1}},
        {"saturation 0 is grey at V", {0.2f, 0.4f, 0.8f, 1}, 0, 1, {0.8f, 0.8f, 0.8f, 1}},
        {"saturation 0 is grey at V times vFactor", {0.2f, 0.4f, 0.8f, 1}, 0, 0.5f, {0.4f, 0.4f, 0.4f, 1}},
        {"value 2 doubles every component", {0.2f, 0.4f, 0.8f, 1}, 1, 2, {0.4f, 0.8f, 1.6f, 1}},
        {"saturation 2 pushes components below 0", {0.2f, 0.4f, 0.8f, 1}, 2, 1, {-0.4f, 0, 0.8f, 1}},
        {"half saturation of red", {1, 0, 0, 1}, 0.5f, 1, {1, 0.5f, 0.5f, 1}},
        {"grey stays grey at saturation 2", {0.5f, 0.5f, 0.5f, 1}, 2, 1, {0.5f, 0.5f, 0.5f, 1}},
        {"grey stays grey at saturation 0", {0.5f, 0.5f, 0.5f, 1}, 0, 1, {0.5f, 0.5f, 0.5f, 1}},
        {"white at value 2 is (2, 2, 2)", {1, 1, 1, 1}, 1, 2, {2, 2, 2, 1}},
        {"black stays black", {0, 0, 0, 1}, 2, 2, {0, 0, 0, 1}},
        {"sector 0", {1, 0.5f, 0, 1}, 1, 1, {1, 0.5f, 0, 1}},
        {"sector 1", {0.5f, 1, 0, 1}, 1, 1, {0.5f, 1, 0, 1}},
        {"sector 2", {0, 1, 0.5f, 1}, 1, 1, {0, 1, 0.5f, 1}},
        {"sector 3", {0, 0.5f, 1, 1}, 1, 1, {0, 0.5f, 1, 1}},
        {"sector 4", {0.5f, 0, 1, 1}, 1, 1, {0.5f, 0, 1, 1}},
        {"sector 5", {1, 0, 0.5f, 1}, 1, 1, {1, 0, 0.5f, 1}},
        // The hue rounds to exactly 1, which is the same as 0 (red), not magenta.
        {"hue of exactly 1 is red", {1, 0, 1e-9f, 1}, 1, 1, {1, 0, 0, 1}},
        {"a transparent accent gives an opaque shade", {0.2f, 0.4f, 0.8f, 0}, 1, 1, {0.2f, 0.4f, 0.8f, 1}},
    };
    for (const Case& c : cases) {
        // Starts each case from a colour that no case expects, so a receiver that did nothing
        // would fail. The alpha of 0.3 shows that the shade replaces the drawable's alpha with 1
        // unless keepAlpha is set.
        image.SetColor({0.9f, 0.9f, 0.9f, 0.3f});
        receiver.sFactor = c.sFactor;
        receiver.vFactor = c.vFactor;
        receiver.UpdateColor(c.accent);
        ExpectColorNear(image.GetColor(), c.expected, c.what);
    }
}

TEST_F(DynamicColorFixture, KeepAlphaKeepsTheDrawablesAlpha) {
    image.SetColor({0, 0, 0, 0.3f});
    receiver.keepAlpha = true;
    // The accent's alpha of 0 differs both from the drawable's 0.3 and from the usual 1, so the
    // result tells which of the three was used.
    receiver.UpdateColor({0.2f, 0.4f, 0.8f, 0});
    ExpectColorNear(image.GetColor(), {0.2f, 0.4f, 0.8f, 0.3f}, "keepAlpha");
}

TEST_F(DynamicColorFixture, TintsATextLabelToo) {
    // The object carries a Text and no Image, so the receiver must find the other kind of
    // drawable. White at half value gives 0.5 in each component.
    SceneObject& label = scene.CreateObject("Caption");
    Text& text = label.AddComponent<Text>();
    auto& r = label.AddComponent<DynamicColor>();
    r.vFactor = 0.5f;
    r.UpdateColor({1, 1, 1, 1});
    ExpectColorNear(text.GetColor(), {0.5f, 0.5f, 0.5f, 1}, "text");
}

struct InterpolateFixture : ::testing::Test, WidgetScene {
    SceneObject& holder = Box("Background", {0, 0, 50, 20});
    Image& image = *holder.GetComponent<Image>();
    InterpolateColor& receiver = holder.AddComponent<InterpolateColor>();

    // With colorA black and a pure red accent, the red component of a blend equals the clamped
    // ratio, which makes the expected colours easy to read. The alpha of 0.6 is the drawable's own
    // and should survive each blend.
    InterpolateFixture() {
        receiver.colorA = {0, 0, 0, 1};
        image.SetColor({0.5f, 0.5f, 0.5f, 0.6f});
    }
};

TEST_F(InterpolateFixture, BlendClampsTheRatioAndKeepsTheDrawablesAlpha) {
    struct Case {
        float ratio;
        Color expected;
    };
    const Case cases[] = {
        {-0.5f, {0, 0, 0, 0.6f}}, {0, {0, 0, 0, 0.6f}},     {0.25f, {0.25f, 0, 0, 0.6f}},
        {1, {1, 0, 0, 0.6f}},     {1.7f, {1, 0, 0, 0.6f}},  {0.5f, {0.5f, 0, 0, 0.6f}},
    };
    // The accent's alpha of 0.2 must show up neither in colorB, which gets 1, nor in the image,
    // which keeps 0.6.
    receiver.UpdateColor({1, 0, 0, 0.2f});
    ExpectColorNear(receiver.colorB, {1, 0, 0, 1}, "colorB holds the shade with alpha 1");
    for (const Case& c : cases) {
        receiver.ratio = c.ratio;
        engine.RunFrame(frame);
        ExpectColorNear(image.GetColor(), c.expected, "ratio " + std::to_string(c.ratio));
        // The ratio is remembered as it was set, not as clamped: after 1.7 the blend is that of 1,
        // yet lastRatio holds 1.7.
        EXPECT_EQ(receiver.lastRatio, c.ratio);
    }
}

TEST_F(InterpolateFixture, UnchangedRatioDoesNoWorkUntilTheNextUpdateColor) {
    receiver.ratio = 0.5f;
    // Blends at once, without waiting for a frame, as the check that follows runs before any frame
    // does.
    receiver.UpdateColor({1, 0, 0, 1});
    ExpectColorNear(image.GetColor(), {0.5f, 0, 0, 0.6f}, "blend on UpdateColor");

    // Someone else tints the drawable: with the ratio unchanged, the receiver leaves it.
    image.SetColor({0, 1, 0, 0.6f});
    Frames(3);
    ExpectColorNear(image.GetColor(), {0, 1, 0, 0.6f}, "no work while idle");

    // The same accent colour again still reapplies the blend once.
    receiver.UpdateColor({1, 0, 0, 1});
    ExpectColorNear(image.GetColor(), {0.5f, 0, 0, 0.6f}, "reapplied");

    receiver.ratio = 1;
    engine.RunFrame(frame);
    ExpectColorNear(image.GetColor(), {1, 0, 0, 0.6f}, "new ratio applied on the next frame");
}

TEST_F(InterpolateFixture, FirstFrameBlendsUnlessTheRatioIsExactlyMinusOne) {
    struct Case {
        float ratio;
        Color expected;
    };
    // Halfway between black and (1, 1, 0) is (0.5, 0.5, 0). A ratio of -1 counts as already
    // applied before the first frame, so that image keeps its grey, where a clamped blend would
    // have made it black.
    const Case cases[] = {{0.5f, {0.5f, 0.5f, 0, 0.6f}}, {-1, {0.5f, 0.5f, 0.5f, 0.6f}}};
    for (const Case& c : cases) {
        // Each case needs a receiver that hasn't yet seen a frame, hence a scene of its own.
        WidgetScene s;
        SceneObject& o = s.Box("Fill", {0, 0, 10, 10});
        Image& img = *o.GetComponent<Image>();
        img.SetColor({0.5f, 0.5f, 0.5f, 0.6f});
        auto& r = o.AddComponent<InterpolateColor>();
        r.colorA = {0, 0, 0, 1};
        // Set directly, because UpdateColor would blend at once and leave nothing for the first
        // frame to show.
        r.colorB = {1, 1, 0, 1};
        r.ratio = c.ratio;
        s.engine.RunFrame(frame);
        ExpectColorNear(img.GetColor(), c.expected, "first frame at ratio " + std::to_string(c.ratio));
    }
}

TEST_F(InterpolateFixture, InactiveReceiverDoesNotBlend) {
    receiver.ratio = 0.5f;
    receiver.colorB = {1, 0, 0, 1};
    // The new ratio is set before the object is switched off. It isn't lost: the blend waits and
    // is made in the first frame after the object is active again.
    holder.SetActive(false);
    Frames(2);
    ExpectColorNear(image.GetColor(), {0.5f, 0.5f, 0.5f, 0.6f}, "inactive");
    holder.SetActive(true);
    engine.RunFrame(frame);
    ExpectColorNear(image.GetColor(), {0.5f, 0, 0, 0.6f}, "active again");
}

// A receiver that notes the order it is updated in.
class OrderReceiver : public ColorReceiver {
public:
    // The control this receiver belongs to. UpdateColors goes by this reference and not by the
    // nearest control above in the tree.
    Ref<SceneObject> parentObject;
    // Borrowed from the test and shared by all the receivers, so that their entries form one
    // sequence. It must be set before the first update, which writes through it unchecked.
    std::vector<std::string>* log = nullptr;
    void UpdateColor(Color) override { log->push_back(Object().Name()); }
    SceneObject* ParentObject() const override { return parentObject.Get(); }
};

struct UpdateColorsFixture : ::testing::Test, WidgetScene {
    // The owner is given apart from the object that carries the receiver, so a test can make the
    // two disagree with the tree. A null owner makes a receiver that belongs to no control.
    DynamicColor& AddReceiver(SceneObject& on, SceneObject* owner) {
        auto& r = on.AddComponent<DynamicColor>();
        r.parentObject.Reset(owner);
        return r;
    }
    Button& AddButton(SceneObject& o, Color color) {
        o.AddComponent<AnimationPlayer>();
        auto& b = o.AddComponent<Button>();
        b.color = color;
        return b;
    }
    Color ColorOf(SceneObject& o) { return o.GetComponent<Image>()->GetColor(); }
    // The colour given to drawables before any control starts. It differs from every button colour
    // used here, so a drawable that still has it was left alone.
    static constexpr Color laidOut{0.1f, 0.1f, 0.1f, 1};
    static constexpr Color red{1, 0, 0, 1};
    static constexpr Color blue{0, 0, 1, 1};
};

TEST_F(UpdateColorsFixture, NestedControlsKeepTheirOwnReceivers) {
    SceneObject* outer = nullptr;
    SceneObject* inner = nullptr;
    std::vector<SceneObject*> ownedByOuter, ownedByInner, ownedByNone, ownedByOther;
    // Built inside Load, as a stored scene is. The pointers and lists are declared outside and
    // captured by reference, because the checks need them after the lambda has returned.
    scene.Load([&](Scene&) {
        outer = &Box("Outer", {0, 0, 200, 100});
        SceneObject& outerLabel = Box("OuterLabel", {0, 0, 50, 20}, outer);
        inner = &Box("Inner", {100, 0, 100, 100}, outer);
        SceneObject& innerIcon = Box("InnerIcon", {0, 0, 20, 20}, inner);
        // Deep inside the inner control, but owned by the outer one.
        SceneObject& innerBadge = Box("InnerBadge", {0, 0, 5, 5}, &innerIcon);
        SceneObject& orphan = Box("Orphan", {0, 0, 5, 5}, outer);
        SceneObject& stranger = Box("Stranger", {0, 0, 5, 5}, outer);
        AddReceiver(*outer, outer);
        AddReceiver(outerLabel, outer);
        AddReceiver(*inner, inner);
        AddReceiver(innerIcon, inner);
        AddReceiver(innerBadge, outer);
        AddReceiver(orphan, nullptr);
        // The owner here is a plain label with no Button, so no control claims this receiver,
        // although it sits inside Outer.
        AddReceiver(stranger, &outerLabel);
        ownedByOuter = {outer, &outerLabel, &innerBadge};
        ownedByInner = {inner, &innerIcon};
        ownedByNone = {&orphan, &stranger};
        for (SceneObject* o : {outer, &outerLabel, inner, &innerIcon, &innerBadge, &orphan, &stranger})
            o->GetComponent<Image>()->SetColor(laidOut);
        AddButton(*outer, red);
        AddButton(*inner, blue);
    });
    // Until the controls start, receivers show the colours stored with the scene.
    EXPECT_EQ(ColorOf(*outer), laidOut);
    // The buttons start in this frame and hand out their colours for the first time.
    engine.RunFrame(frame);
    for (SceneObject* o : ownedByOuter) ExpectColorNear(ColorOf(*o), red, o->Name());
    for (SceneObject* o : ownedByInner) ExpectColorNear(ColorOf(*o), blue, o->Name());
    for (SceneObject* o : ownedByNone) EXPECT_EQ(ColorOf(*o), laidOut) << o->Name();

    // A screen recolours a control by changing its colour and calling UpdateColors.
    Button& innerButton = *inner->GetComponent<Button>();
    // Assigning the colour changes no drawable by itself; the call that follows passes it on.
    // InnerBadge must stay red, since it belongs to the outer control despite lying deep within
    // the inner one.
    innerButton.color = {0, 1, 0, 1};
    innerButton.UpdateColors();
    for (SceneObject* o : ownedByInner) ExpectColorNear(ColorOf(*o), {0, 1, 0, 1}, o->Name());
    for (SceneObject* o : ownedByOuter) ExpectColorNear(ColorOf(*o), red, o->Name());
}

TEST_F(UpdateColorsFixture, ReceiversAreUpdatedInTreeOrder) {
    SceneObject& control = Box("Control", {0, 0, 100, 100});
    SceneObject& a = control.CreateChild("A");
    SceneObject& a1 = a.CreateChild("A1");
    SceneObject& b = control.CreateChild("B");
    // The receivers are added in an order unlike the tree's, so the expected list can only come
    // from walking the tree: the control itself, then A with its child A1, then B.
    for (SceneObject* o : {&b, &a1, &control, &a}) {
        auto& r = o->AddComponent<OrderReceiver>();
        r.parentObject.Reset(&control);
        r.log = &log;
    }
    AddButton(control, red);
    engine.RunFrame(frame);
    EXPECT_EQ(log, (std::vector<std::string>{"Control", "A", "A1", "B"}));
}

TEST_F(UpdateColorsFixture, InactiveReceiversAreSkippedUntilActiveAgain) {
    SceneObject& control = Box("Control", {0, 0, 100, 100});
    SceneObject& hidden = Box("Hidden", {0, 0, 10, 10}, &control);
    SceneObject& hiddenBlend = Box("HiddenBlend", {0, 0, 10, 10}, &control);
    hidden.GetComponent<Image>()->SetColor(laidOut);
    AddReceiver(hidden, &control);
    auto& blend = hiddenBlend.AddComponent<InterpolateColor>();
    blend.parentObject.Reset(&control);
    // A recognisable start value. The test watches colorB and not the image, because colorB is
    // what an accent update stores, while the image also depends on the ratio.
    blend.colorB = {0.3f, 0.3f, 0.3f, 1};
    hidden.SetActive(false);
    hiddenBlend.SetActive(false);
    // Added once both receivers are inactive, so the update made when the button starts must pass
    // them by.
    Button& button = AddButton(control, red);
    engine.RunFrame(frame);
    EXPECT_EQ(ColorOf(hidden), laidOut);
    EXPECT_EQ(blend.colorB, (Color{0.3f, 0.3f, 0.3f, 1}));

    hidden.SetActive(true);
    hiddenBlend.SetActive(true);
    engine.RunFrame(frame);
    EXPECT_EQ(ColorOf(hidden), laidOut) << "nothing changes until the next UpdateColors";
    // The button doesn't notice that receivers have come back, so whoever activates them has to
    // call this to bring their colours up to date.
    button.UpdateColors();
    ExpectColorNear(ColorOf(hidden), red, "receiver active again");
    ExpectColorNear(blend.colorB, red, "blend receiver active again");
}

}  // namespace
