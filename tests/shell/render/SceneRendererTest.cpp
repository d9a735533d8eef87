/*
 * Builds small scenes, draws them through SceneRenderer into a 720 by 1280 pixel surface and
 * judges the result by its pixels. A test adds objects and components to a scene, runs an engine
 * frame in some cases, renders, and hands the surface to a FrameProbe, which looks up single
 * pixels, counts those near a colour or finds the box of the ink that differs from the background.
 * Frames are given in layout units and turned into pixels before they are compared. Tests that go
 * through a table mostly give each case a fresh Engine and keep the fixture's renderer. The last
 * few tests use no renderer and ask TextPainter and ArabicFonts directly.
 */
#include <gtest/gtest.h>

#include <thread>

#include <fontconfig/fontconfig.h>

#include "engine/Engine.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"
#include "engine/ui/VideoFrame.h"
#include "engine/ui/VideoImage.h"
#include "platform/system/DesktopSystem.h"
#include "shell/render/ArabicFonts.h"
#include "shell/render/SceneRenderer.h"
#include "shell/render/TextPainter.h"
#include "tests/shell/render/FrameProbe.h"

namespace {
// Pixels per layout unit. Frames are in units while At, Count and Ink take pixels, so a frame {10,
// 10, 100, 100} covers pixels 20 to 220 both ways, and the whole surface is 360 by 640 units.
constexpr float scale = 2;
const Color red{0.8f, 0.1f, 0.1f, 1};
const Color blue{0.1f, 0.2f, 0.9f, 1};
const Color textColor{0.1f, 0.1f, 0.1f, 1};

// GoogleTest makes a new fixture for each test, so scenes and toasts do not carry over between
// tests. Within one test the objects pile up in the same scene, which is why loops over cases use
// their own Engine or switch the finished object off.
class RenderTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests use the renderer without
    // checking it for null.
    void SetUp() override {
        std::string error;
        renderer = SceneRenderer::Create(720, 1280, scale, &error);
        ASSERT_TRUE(renderer) << error;
        // Taken from the renderer rather than written as a constant, so that the ink searches
        // still hold when its background colour changes.
        background = FrameProbe::FromColor(renderer->background);
    }

    Scene& GetScene() { return engine.GetScene(); }
    // A child's frame counts from its parent's corner: a child at 20 inside a parent at 10 starts
    // at pixel (10 + 20) * 2 = 60. Without a parent the frame counts from the corner of the
    // screen.
    SceneObject& Box(const std::string& name, Rect frame, SceneObject* parent = nullptr) {
        SceneObject& o = GetScene().CreateObject(name, parent);
        o.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
        return o;
    }
    Image& Solid(const std::string& name, Rect frame, Color color, SceneObject* parent = nullptr) {
        auto& image = Box(name, frame, parent).AddComponent<Image>();
        image.SetColor(color);
        return image;
    }
    Text& Label(const std::string& name, Rect frame, const std::string& value, bool rightToLeft, TextAlign align) {
        auto& text = Box(name, frame).AddComponent<Text>();
        text.SetText(value);
        text.SetRightToLeft(rightToLeft);
        text.SetAlign(align);
        text.SetColor(textColor);
        return text;
    }
    // Renders whether or not the scene changed, unlike RenderIfChanged, so it suits tests that
    // care about the picture and not about when it is drawn.
    FrameProbe Draw() {
        renderer->Render(GetScene());
        return FrameProbe(renderer->Surface());
    }
    // {20, 100, 300, 40} becomes x 40 to 640 and y 200 to 280; the right and bottom ends are
    // exclusive, so width is x1 - x0.
    static PixelBox Px(Rect r) { return FrameProbe::OfRect(r, scale); }

    // Declared before the renderer and therefore destroyed after it, so the scene outlives the
    // renderer that drew it.
    Engine engine;
    std::unique_ptr<SceneRenderer> renderer;
    Rgb background;
};

// Start and end follow the reading direction, so start means the right side for a right-to-left
// label and the left side for the others. The side is found by comparing the empty pixels on both
// sides of the ink.
TEST_F(RenderTest, LabelInkFollowsDirectionAndAlignment) {
    struct Case {
        const char* text;
        bool rightToLeft;
        TextAlign align;
        enum { right, left, centre } side;
    };
    const Case cases[] = {
        {"مرحبا بكم", true, TextAlign::start, Case::right},
        {"مرحبا بكم", true, TextAlign::end, Case::left},
        {"مرحبا بكم", true, TextAlign::center, Case::centre},
        {"Hello", false, TextAlign::start, Case::left},
        {"Hello", false, TextAlign::end, Case::right},
        // An Arabic label not marked right to left still starts at the left.
        {"مرحبا", false, TextAlign::start, Case::left},
    };
    const Rect frame{20, 100, 300, 40};
    for (const Case& c : cases) {
        // A scene of its own for each case, so ink of an earlier label cannot be measured by
        // mistake.
        Engine fresh;
        Scene& scene = fresh.GetScene();
        SceneObject& o = scene.CreateObject("Label");
        o.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
        auto& text = o.AddComponent<Text>();
        text.SetText(c.text);
        text.SetRightToLeft(c.rightToLeft);
        text.SetAlign(c.align);
        text.SetColor(textColor);
        renderer->Render(scene);
        FrameProbe probe(renderer->Surface());
        auto ink = probe.Ink(Px(frame), background);
        ASSERT_TRUE(ink) << c.text;
        PixelBox box = Px(frame);
        // The box runs from 40 to 640. Ink from 500 to 636 would leave a gap of 460 on the left
        // and 4 on the right, which passes as right-aligned: under 6 on its own side and over 600
        // / 3 = 200 on the other.
        int leftGap = ink->x0 - box.x0, rightGap = box.x1 - ink->x1;
        SCOPED_TRACE(std::string(c.text) + " gaps left " + std::to_string(leftGap) + " right " + std::to_string(rightGap));
        // Text that filled its box would lie close to both sides and say nothing about alignment,
        // so the ink has to stay under half the width.
        EXPECT_LT(ink->Width(), box.Width() / 2);
        switch (c.side) {
        case Case::right: EXPECT_LT(rightGap, 6); EXPECT_GT(leftGap, box.Width() / 3); break;
        case Case::left: EXPECT_LT(leftGap, 6); EXPECT_GT(rightGap, box.Width() / 3); break;
        case Case::centre: EXPECT_LT(std::abs(leftGap - rightGap), 8); break;
        }
        // Nothing outside the label's box.
        EXPECT_FALSE(probe.Ink({0, 0, 720, box.y0 - 20}, background));
    }
}

TEST_F(RenderTest, ArabicLettersJoin) {
    // Joined (shaped) letters are narrower than the same letters standing alone;
    // without shaping or with a font lacking Arabic the widths would add up.
    ArabicFontChoice font = ArabicFonts::Find();
    // An empty family is how Find reports failure, with the reason in error. Stopping here keeps
    // the widths from being measured with some other font.
    ASSERT_FALSE(font.family.empty()) << font.error;
    TextPainter painter(font.family);
    TextStyle style;
    style.rightToLeft = true;
    float one = painter.Measure("ب", style, 1000).x;
    float joined = painter.Measure("ببب", style, 1000).x;
    ASSERT_GT(one, 0);
    // If one letter measured 20, three unjoined ones would take 60; the joined word has to stay
    // under 48.
    EXPECT_LT(joined, 3 * one * 0.8f);
}

// The same text, too long for one line, goes through three settings: one line without wrapping,
// wrapping with a limit of two lines, and wrapping with maxLines 0, which sets no limit on the
// lines.
TEST_F(RenderTest, LongLabelsStayInTheirBoxes) {
    const std::string longText = "هذا نص طويل جدا لا يتسع في سطر واحد داخل المستطيل الصغير الذي أعطي له هنا";
    struct Case {
        bool wrap;
        int maxLines;
        Rect frame;
    };
    const Case cases[] = {{false, 1, {40, 100, 160, 30}}, {true, 2, {40, 200, 160, 60}}, {true, 0, {40, 300, 160, 90}}};
    for (const Case& c : cases) {
        Engine fresh;
        SceneObject& o = fresh.GetScene().CreateObject("Label");
        o.Rect().SetFrame(c.frame.x, c.frame.y, c.frame.width, c.frame.height);
        auto& text = o.AddComponent<Text>();
        text.SetText(longText);
        text.SetRightToLeft(true);
        text.SetWrap(c.wrap, c.maxLines);
        text.SetColor(textColor);
        renderer->Render(fresh.GetScene());
        FrameProbe probe(renderer->Surface());
        // Searches the whole surface and not just the frame, so text that runs out of its box
        // widens the ink and fails the comparisons below.
        auto ink = probe.Ink(background);
        ASSERT_TRUE(ink);
        PixelBox box = Px(c.frame);
        SCOPED_TRACE("wrap " + std::to_string(c.wrap) + " lines " + std::to_string(c.maxLines));
        EXPECT_GE(ink->x0, box.x0);
        EXPECT_LE(ink->x1, box.x1);
        // Tall marks may rise a little over a tight box, but the lines stay inside.
        EXPECT_GE(ink->y0, box.y0 - 8);
        EXPECT_LE(ink->y1, box.y1 + 8);
        if (c.wrap) {
            // The limit is 38.4 pixels. Without this check a label that ignored wrapping and
            // stayed on one line would still pass the bounds above.
            EXPECT_GT(ink->Height(), 16 * scale * 1.2f) << "wrapped onto more than one line";
        }
    }
}

// Each way of hiding is applied to the same parent, image and label, after which the surface must
// hold no ink. The first case hides nothing and must leave ink, which proves that the setup draws
// at all.
TEST_F(RenderTest, HiddenThingsDrawNothing) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything; whatever
        // a case changes has to come in as a parameter.
        void (*hide)(SceneObject& parent, SceneObject& child, Image& image, Text& text);
    };
    const Case cases[] = {
        {"visible (control)", [](SceneObject&, SceneObject&, Image&, Text&) {}},
        {"object inactive", [](SceneObject&, SceneObject& child, Image&, Text&) { child.SetActive(false); }},
        {"parent inactive", [](SceneObject& parent, SceneObject&, Image&, Text&) { parent.SetActive(false); }},
        {"components disabled", [](SceneObject&, SceneObject&, Image& image, Text& text) {
             image.SetEnabled(false);
             text.SetEnabled(false);
         }},
        {"transparent", [](SceneObject&, SceneObject&, Image& image, Text& text) {
             image.SetColor({1, 0, 0, 0});
             text.SetColor({0, 0, 0, 0});
         }},
        {"fill of zero, empty text", [](SceneObject&, SceneObject&, Image& image, Text& text) {
             // Object and components stay active and enabled with visible colours here; a fill of
             // zero and an empty string alone must leave nothing to draw.
             image.SetFilled(true);
             image.SetFillAmount(0);
             text.SetText("");
         }},
    };
    for (const Case& c : cases) {
        Engine fresh;
        SceneObject& parent = fresh.GetScene().CreateObject("Parent");
        parent.Rect().SetFrame(0, 0, 360, 640);
        SceneObject& child = parent.CreateChild("Child");
        child.Rect().SetFrame(50, 50, 100, 100);
        auto& image = child.AddComponent<Image>();
        image.SetColor(red);
        // The label hangs under the child, so switching off the child or the parent has to hide it
        // through its ancestors.
        SceneObject& label = child.CreateChild("Label");
        label.Rect().SetFrame(0, 120, 200, 30);
        auto& text = label.AddComponent<Text>();
        text.SetText("نص");
        c.hide(parent, child, image, text);
        renderer->Render(fresh.GetScene());
        FrameProbe probe(renderer->Surface());
        // The expectation hangs on the word "control" in the case's name: renaming the first case
        // without it, or using it in another, turns the expected result round.
        bool control = std::string(c.what).find("control") != std::string::npos;
        EXPECT_EQ(probe.Ink(probe.Whole(), background, 2).has_value(), control) << c.what;
    }
}

TEST_F(RenderTest, ImagesCarryTheirTint) {
    Solid("Plain", {10, 10, 100, 100}, red);
    auto& icon = Solid("Icon", {150, 10, 96, 96}, blue);
    icon.SetSprite("home");
    auto& rounded = Solid("Rounded", {10, 150, 100, 60}, blue);
    rounded.SetShape(ImageShape::roundedRectangle, 20);
    FrameProbe probe = Draw();
    // Plain covers pixels 20 to 220, so this is its centre.
    EXPECT_TRUE(FrameProbe::Near(probe.At(120, 120), FrameProbe::FromColor(red), 2));
    // The icon is drawn in its tint, and not as a filled box.
    PixelBox iconBox = Px({150, 10, 96, 96});
    int tinted = probe.Count(iconBox, FrameProbe::FromColor(blue), 4);
    // The icon box is 192 by 192, or 36864 pixels. The tint must cover more than 7372 of them, so
    // something was drawn, and fewer than 33177, so it is not a solid square.
    EXPECT_GT(tinted, iconBox.Width() * iconBox.Height() / 5);
    EXPECT_LT(tinted, iconBox.Width() * iconBox.Height() * 9 / 10);
    // Rounded corners leave the very corner empty, the middle filled.
    EXPECT_TRUE(FrameProbe::Near(probe.At(21, 301), background, 4));
    EXPECT_TRUE(FrameProbe::Near(probe.At(120, 360), FrameProbe::FromColor(blue), 2));
}

// Fills half of a bar and counts pixels in both halves. The bar covers pixels 80 to 480 by 80 to
// 280, so the edge of the fill falls on a whole pixel, x = 280 or y = 180. No pixel on the edge is
// blended, which is why the counts can be exact.
TEST_F(RenderTest, FillFractionCoversThatShare) {
    struct Case {
        FillMethod method;
        // False fills from the left or the top, true from the right or the bottom.
        bool fromEnd;
        Rect expectFilled;  // the half that is covered
        Rect expectEmpty;
    };
    const Rect frame{40, 40, 200, 100};
    const Case cases[] = {
        {FillMethod::horizontal, false, {40, 40, 100, 100}, {140, 40, 100, 100}},
        {FillMethod::horizontal, true, {140, 40, 100, 100}, {40, 40, 100, 100}},
        {FillMethod::vertical, false, {40, 40, 200, 50}, {40, 90, 200, 50}},
        {FillMethod::vertical, true, {40, 90, 200, 50}, {40, 40, 200, 50}},
    };
    for (const Case& c : cases) {
        Engine fresh;
        SceneObject& o = fresh.GetScene().CreateObject("Bar");
        o.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
        auto& image = o.AddComponent<Image>();
        image.SetColor(red);
        image.SetFilled(true);
        image.SetFillMethod(c.method);
        image.SetFillFromEnd(c.fromEnd);
        image.SetFillAmount(0.5f);
        renderer->Render(fresh.GetScene());
        FrameProbe probe(renderer->Surface());
        PixelBox filled = Px(c.expectFilled), empty = Px(c.expectEmpty);
        SCOPED_TRACE(std::string(c.method == FillMethod::horizontal ? "horizontal" : "vertical") +
                     (c.fromEnd ? " from end" : ""));
        EXPECT_EQ(probe.Count(filled, FrameProbe::FromColor(red), 2), filled.Width() * filled.Height());
        EXPECT_EQ(probe.Count(empty, background, 2), empty.Width() * empty.Height());
    }
}

// First covers pixels 20 to 220 and Second 120 to 320, so (170, 170) lies in both. The child
// covers 60 to 100, and (60, 60) is its first pixel. (100, 40) belongs to First alone and must
// have kept its red.
TEST_F(RenderTest, LaterSiblingsAndChildrenDrawOnTop) {
    SceneObject& first = Box("First", {10, 10, 100, 100});
    first.AddComponent<Image>().SetColor(red);
    Solid("Second", {60, 60, 100, 100}, blue);
    Solid("ChildOfFirst", {20, 20, 20, 20}, blue, &first);
    FrameProbe probe = Draw();
    EXPECT_TRUE(FrameProbe::Near(probe.At(170, 170), FrameProbe::FromColor(blue), 2)) << "second sibling over first";
    EXPECT_TRUE(FrameProbe::Near(probe.At(60, 60), FrameProbe::FromColor(blue), 2)) << "child over its parent";
    EXPECT_TRUE(FrameProbe::Near(probe.At(100, 40), FrameProbe::FromColor(red), 2));
}

// The viewport shows pixels 200 to 400 both ways of a content four times as tall. Wide would reach
// from x 40 to 280 and Lower from y 800 to 900 if nothing were clipped, so ink left of 200 or
// below 400 means that clipping failed.
TEST_F(RenderTest, ClippingObjectsCutTheirChildrenAndScrollMovesThem) {
    SceneObject& viewport = Box("Viewport", {100, 100, 100, 100});
    auto& scroll = viewport.AddComponent<ScrollView>();
    SceneObject& content = Box("Content", {0, 0, 100, 400}, &viewport);
    scroll.content.Reset(&content);
    Solid("Top", {0, 0, 100, 50}, red, &content);
    Solid("Lower", {0, 300, 100, 50}, blue, &content);
    // Reaches beyond the viewport at the left.
    Solid("Wide", {-80, 60, 120, 20}, red, &content);
    engine.RunFrame(1.0 / 60);

    FrameProbe before = Draw();
    EXPECT_FALSE(before.Ink({0, 0, 200, 1280}, background, 2)) << "nothing left of the viewport";
    EXPECT_FALSE(before.Ink({0, 400, 720, 1280}, background, 2)) << "nothing below the viewport";
    EXPECT_TRUE(FrameProbe::Near(before.At(250, 220), FrameProbe::FromColor(red), 2));

    // Content of 400 units in a viewport of 100 can move 300 at most, so this goes right to the
    // end. Lower rises from y 800 to 200, under the probed pixel. No frame is run in between: the
    // new position has to count at the next draw.
    scroll.ScrollBy({0, -300});
    FrameProbe after = Draw();
    EXPECT_TRUE(FrameProbe::Near(after.At(250, 220), FrameProbe::FromColor(blue), 2)) << "the lower item came up";
    EXPECT_FALSE(after.Ink({0, 400, 720, 1280}, background, 2));
}

// The 4 by 2 texture and its 400 by 200 pixel box have the same shape, so each texel becomes a
// square of 100 pixels. The probes at x 40 and 360 fall into the first and last columns, well away
// from the seam at 200 where scaling may mix the colours.
TEST_F(RenderTest, TexturesArePremultipliedAndCoverTheirBox) {
    auto texture = std::make_shared<Texture>();
    texture->width = 4;
    texture->height = 2;
    // Left half opaque blue, right half half-transparent red.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t px[4] = {0, 0, 255, 255};
            // The texture holds straight alpha: red stays 255 beside an alpha of 128. Drawn
            // without being multiplied by its alpha first, the red would come out too strong over
            // the background.
            if (x >= 2) px[0] = 255, px[2] = 0, px[3] = 128;
            texture->rgba.insert(texture->rgba.end(), px, px + 4);
        }
    auto& picture = Box("Picture", {0, 0, 200, 100}).AddComponent<TextureImage>();
    picture.SetTexture(texture);
    auto broken = std::make_shared<Texture>();
    broken->width = 1000;
    broken->height = 1000;
    broken->rgba.resize(16);  // far less than the size says
    Box("Broken", {0, 200, 100, 100}).AddComponent<TextureImage>().SetTexture(broken);

    FrameProbe probe = Draw();
    EXPECT_TRUE(FrameProbe::Near(probe.At(40, 100), {0, 0, 255}, 3));
    // Half-transparent red over the light background.
    Rgb expected{(255 + background.r) / 2, background.g / 2, background.b / 2};
    // The tolerance of 4 takes up rounding and the fact that 128 / 255 is slightly more than a
    // half.
    EXPECT_TRUE(FrameProbe::Near(probe.At(360, 100), expected, 4));
    // The broken picture shows a placeholder and nothing crashes.
    EXPECT_FALSE(FrameProbe::Near(probe.At(100, 500), background, 2));
}

// The player draws its pictures at the pixels the renderer reports, and a picture of that
// size is copied as it is: one-pixel stripes survive, nothing is blurred or moved.
TEST_F(RenderTest, AVideoPictureOfItsShownSizeIsCopiedPixelForPixel) {
    VideoFrame frame;
    frame.Resize(640, 360);
    ASSERT_TRUE(frame.pixels);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            // Rows are reached through stride and not width * 4, since a row may be longer than
            // its visible pixels.
            std::uint8_t* p = frame.pixels.get() + static_cast<std::size_t>(y) * frame.stride + x * 4;
            const std::uint8_t v = x % 2 ? 255 : 0;
            // All three colour bytes get the same value, so the stripes come out black and white
            // whatever the order of the channels.
            p[0] = v, p[1] = v, p[2] = v;
        }
    frame.serial = 1;
    struct Case {
        Rect box;
        int shownWidth, shownHeight;
        int pictureLeft;  // in pixels: the picture is centred in a wider box
    };
    // The first box is exactly 640 by 360 pixels. The second is 720 wide, which leaves (720 - 640)
    // / 2 = 40 pixels on each side of the picture.
    const Case cases[] = {
        {{0, 0, 320, 180}, 640, 360, 0},
        {{0, 200, 360, 180}, 720, 360, 40},
    };
    for (const Case& c : cases) {
        SceneObject& object = Box("Video", c.box);
        VideoImage& picture = object.AddComponent<VideoImage>();
        picture.SetFrame(&frame);
        FrameProbe probe = Draw();
        // The reported size is that of the box: 720 in the second case, although the picture in it
        // is 640 wide.
        EXPECT_EQ(picture.ShownWidth(), c.shownWidth);
        EXPECT_EQ(picture.ShownHeight(), c.shownHeight);
        const int top = static_cast<int>(c.box.y * scale);
        // Even and odd columns from both ends and the middle. A shift by one pixel would swap
        // black and white, and any blur would give grey, which a tolerance of 0 does not let
        // through.
        for (int x : {0, 1, 2, 101, 320, 639}) {
            const Rgb expected = x % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
            EXPECT_TRUE(FrameProbe::Near(probe.At(c.pictureLeft + x, top + 180), expected, 0)) << c.shownWidth << " at " << x;
        }
        // Both cases share the fixture's scene, so the finished video is switched off and the next
        // draw shows one video alone.
        object.SetActive(false);
    }
}

TEST_F(RenderTest, SpritesWeDoNotKnowShowANeutralSquare) {
    auto& unknown = Solid("Unknown", {10, 10, 48, 48}, blue);
    unknown.SetSprite("no_such_icon");
    auto& flag = Solid("Flag", {100, 10, 60, 40}, {1, 1, 1, 1});
    flag.SetSprite("flag_EG");
    FrameProbe probe = Draw();
    auto ink = probe.Ink(Px({10, 10, 48, 48}), background, 4);
    ASSERT_TRUE(ink);
    // Together with the ink found above, this means that something is drawn for an unknown name,
    // but not in the tint that a real icon would take.
    EXPECT_EQ(probe.Count(Px({10, 10, 48, 48}), FrameProbe::FromColor(blue), 10), 0) << "not drawn as a real icon";
    // Egypt: red above, black below.
    EXPECT_TRUE(FrameProbe::Near(probe.At(260, 30), {0xCE, 0x11, 0x26}, 4));
    EXPECT_TRUE(FrameProbe::Near(probe.At(260, 95), {0, 0, 0}, 4));
}

// Takes one right-to-left input through three states: placeholder without focus, focus without
// text, and typed text. The box covers x 40 to 680, and its halves and ends tell where the ink
// lies.
TEST_F(RenderTest, InputsShowPlaceholderAndCaretWhenFocused) {
    const Rect frame{20, 100, 320, 48};
    auto& input = Box("Input", frame).AddComponent<TextInput>();
    input.SetRightToLeft(true);
    input.SetColor(textColor);
    input.SetPlaceholder("رقم الواتس اب");
    FrameProbe unfocused = Draw();
    auto hint = unfocused.Ink(Px(frame), background);
    ASSERT_TRUE(hint) << "placeholder drawn";
    EXPECT_GT(hint->x0, Px(frame).x0 + Px(frame).Width() / 3) << "placeholder at the right";
    // The placeholder is drawn faded: nothing in the box is as dark as the text colour.
    EXPECT_EQ(unfocused.Count(Px(frame), FrameProbe::FromColor(textColor), 12), 0);
    // Yet still readable: its darkest ink keeps 4.5:1 against the background.
    double darkest = 1;
    // Looks for the darkest pixel, since the edges of letters are blended with the background and
    // would make the text seem fainter than it is.
    for (int y = hint->y0; y < hint->y1; ++y)
        for (int x = hint->x0; x < hint->x1; ++x) darkest = std::min(darkest, RelativeLuminance(unfocused.At(x, y)));
    // This is the WCAG contrast ratio with the lighter background on top. With a background
    // luminance of 0.9, the darkest ink may be at most 0.95 / 4.5 - 0.05, about 0.16.
    EXPECT_GE((RelativeLuminance(background) + 0.05) / (darkest + 0.05), 4.5);

    input.SetTextFromUser("");
    input.Focus();
    FrameProbe focused = Draw();
    // The caret: full-colour ink at the right end, where right-to-left typing starts.
    PixelBox box = Px(frame);
    Rgb dark = FrameProbe::FromColor(textColor);
    // The text is still empty and the placeholder was shown above to be too pale to match, so dark
    // pixels in the right half can be put down to the caret.
    EXPECT_GT(focused.Count({box.x0 + box.Width() / 2, box.y0, box.x1, box.y1}, dark, 12), 0) << "caret drawn";
    EXPECT_EQ(focused.Count({box.x0, box.y0, box.x0 + box.Width() / 2, box.y1}, dark, 12), 0) << "caret not at the left";

    input.SetTextFromUser("سلام");
    FrameProbe typed = Draw();
    auto ink = typed.Ink(Px(frame), background);
    ASSERT_TRUE(ink);
    EXPECT_LT(Px(frame).x1 - ink->x1, 8) << "typed text starts at the right";
}

TEST_F(RenderTest, DropdownShowsSelectedOptionAndItsOpenList) {
    SceneObject& o = Box("CountryDropdown", {20, 100, 320, 48});
    auto& dropdown = o.AddComponent<Dropdown>();
    dropdown.AddOptions({{"مصر", "flag_eg", ""}, {"السعودية", "flag_sa", ""}});
    engine.RunFrame(1.0 / 60);
    FrameProbe closed = Draw();
    PixelBox box = Px({20, 100, 320, 48});
    // The box runs from x 40 to 680, so this strip is 520 to 680. Flags are told apart here by
    // looking for a colour the other one lacks.
    PixelBox rightQuarter{box.x1 - box.Width() / 4, box.y0, box.x1, box.y1};
    EXPECT_GT(closed.Count(rightQuarter, {0xCE, 0x11, 0x26}, 6), 0) << "Egypt's flag at the right";

    // Nothing was selected before this, so the first draw also shows that option 0 is the one a
    // new dropdown starts with.
    dropdown.SetValue(1);
    FrameProbe second = Draw();
    EXPECT_EQ(second.Count(rightQuarter, {0xCE, 0x11, 0x26}, 6), 0);
    EXPECT_GT(second.Count(rightQuarter, {0x00, 0x6C, 0x35}, 6), 0) << "Saudi flag now";

    dropdown.Show();
    engine.RunFrame(1.0 / 60);
    FrameProbe open = Draw();
    // The blocker dims the screen; the list below the box is white.
    EXPECT_LT(open.At(10, 1200).r, background.r - 20);
    // Starts at the lower edge of the box, 100 + 48 = 148 units, and covers pixels y 296 to 456.
    PixelBox list = Px({20, 148, 320, 80});
    EXPECT_GT(open.Count(list, {255, 255, 255}, 3), list.Width() * list.Height() / 3);
    // White is passed as the background here, so ink means whatever stands out from the white
    // list.
    EXPECT_TRUE(open.Ink(list, {255, 255, 255}, 40)) << "option texts in the list";
}

TEST_F(RenderTest, DrawsOnlyWhenSomethingVisibleChanged) {
    // Both lambdas below read this variable by reference, so the toast's start and the renderer's
    // view of it share one clock, and the test moves time by assigning to it.
    double now = 0;
    DesktopSystem system(nullptr, [&now] { return now; });
    renderer->SetToastSource(&system, [&now] { return now; });
    auto& text = Label("Label", {20, 20, 300, 40}, "أ", true, TextAlign::start);
    auto& input = Box("Input", {20, 100, 300, 40}).AddComponent<TextInput>();

    // Nothing has been drawn yet, so the first call has to draw; the second finds the same scene
    // and must not.
    EXPECT_TRUE(renderer->RenderIfChanged(GetScene()));
    EXPECT_FALSE(renderer->RenderIfChanged(GetScene()));
    engine.RunFrame(1.0 / 60);
    EXPECT_FALSE(renderer->RenderIfChanged(GetScene())) << "an idle frame changes nothing";
    std::uint64_t drawn = renderer->FramesDrawn();

    text.SetText("ب");
    EXPECT_TRUE(renderer->RenderIfChanged(GetScene()));
    engine.SetFocusedInput(&input);
    EXPECT_TRUE(renderer->RenderIfChanged(GetScene())) << "focus moved";
    EXPECT_FALSE(renderer->RenderIfChanged(GetScene()));

    system.ShowToast("تم نسخ الرابط");
    EXPECT_TRUE(renderer->RenderIfChanged(GetScene())) << "toast appeared";
    now = 1.0;
    EXPECT_FALSE(renderer->RenderIfChanged(GetScene())) << "toast unchanged while held";
    ASSERT_TRUE(renderer->NextAnimationDelay());
    // The toast appeared at 0 and the clock stands at 1, so the next change is the start of the
    // fade, holdSeconds - 1 from now.
    EXPECT_NEAR(*renderer->NextAnimationDelay(), ToastOverlay::holdSeconds - 1.0, 1e-6);
    now = ToastOverlay::holdSeconds + ToastOverlay::fadeSeconds / 2;
    EXPECT_TRUE(renderer->RenderIfChanged(GetScene())) << "toast fading";
    // Has to lie beyond holdSeconds + fadeSeconds; raise it if those grow, or the toast will not
    // be gone yet.
    now = 10;
    EXPECT_TRUE(renderer->RenderIfChanged(GetScene())) << "toast gone";
    EXPECT_FALSE(renderer->NextAnimationDelay());
    EXPECT_FALSE(renderer->RenderIfChanged(GetScene()));
    // The five draws since the count was taken are the new text, the moved focus, and the toast
    // appearing, fading and gone. A draw added or removed above changes this number.
    EXPECT_EQ(renderer->FramesDrawn(), drawn + 5);
}

TEST_F(RenderTest, ToastShowsAtTheBottomThenFades) {
    double now = 0;
    DesktopSystem system(nullptr, [&now] { return now; });
    renderer->SetToastSource(&system, [&now] { return now; });
    PixelBox bottom{0, 1280 - 2 * 200, 720, 1280};
    Color c = renderer->toastBackground;
    // The colour the pill should have once blended over the background: colour times alpha plus
    // background times the rest, with 0.5 added because the cast cuts off decimals. A channel of
    // 0.2 at alpha 0.9 over 240 gives 45.9 + 24 + 0.5 = 70.4, so 70.
    Rgb pill{static_cast<int>((c.r * c.a) * 255 + background.r * (1 - c.a) + 0.5f),
             static_cast<int>((c.g * c.a) * 255 + background.g * (1 - c.a) + 0.5f),
             static_cast<int>((c.b * c.a) * 255 + background.b * (1 - c.a) + 0.5f)};

    // Shows that the pill's colour does not occur before a toast is up, so the pixels counted
    // later come from the toast.
    EXPECT_EQ(Draw().Count(bottom, pill, 6), 0);
    system.ShowToast("حدث خطأ ما حاول مرة اخرى");
    // Must fall inside the hold time, when the pill has its full colour.
    now = 1.5;
    FrameProbe shown = Draw();
    int full = shown.Count(bottom, pill, 6);
    EXPECT_GT(full, 1000);
    auto ink = shown.Ink(bottom, background);
    ASSERT_TRUE(ink);
    EXPECT_NEAR((ink->x0 + ink->x1) / 2, 360, 4) << "centred";
    EXPECT_FALSE(shown.Ink({0, 0, 720, 1280 - 400}, background)) << "only near the bottom";

    // Halfway through the fade the pill is too pale to match its full colour within 6, yet still
    // differs from the background by more than 10.
    now = ToastOverlay::holdSeconds + ToastOverlay::fadeSeconds / 2;
    FrameProbe fading = Draw();
    EXPECT_EQ(fading.Count(bottom, pill, 6), 0) << "lighter while fading";
    EXPECT_TRUE(fading.Ink(bottom, background, 10));
    now = ToastOverlay::holdSeconds + ToastOverlay::fadeSeconds + 0.01;
    EXPECT_FALSE(Draw().Ink(bottom, background, 2));
}

// A message longer than the screen is wide wraps onto more lines, the pill growing with
// them: a toast is never cut short with an ellipsis.
TEST_F(RenderTest, ALongToastWrapsInsteadOfBeingCut) {
    double now = 1.0;
    DesktopSystem system(nullptr, [&now] { return now; });
    renderer->SetToastSource(&system, [&now] { return now; });
    // Covers the whole surface despite its name, so a pill that grows upwards is measured at its
    // full height.
    PixelBox bottom{0, 0, 720, 1280};
    system.ShowToast("حدث خطأ ما حاول مرة اخرى");
    auto one = Draw().Ink(bottom, background);
    ASSERT_TRUE(one);
    system.ShowToast("تمت عملية الشراء بنجاح, سوف نرسل إليك التفاصيل قريبا، تمت عملية الشراء بنجاح, سوف نرسل إليك التفاصيل قريبا");
    auto two = Draw().Ink(bottom, background);
    ASSERT_TRUE(two);
    const int oneLine = one->y1 - one->y0;
    // Compares with one and a half times and not twice the height, because space around the text
    // counts in both pills and does not double with the lines.
    EXPECT_GT(two->y1 - two->y0, oneLine * 3 / 2) << "the long toast takes more lines";
    EXPECT_LE(two->x1 - two->x0, 720) << "and stays on the screen";
}

// A link has few places to break at (after "/", "-" or "?"); wrapped word by word it leaves
// its lines half empty. Broken between any characters it fills them: fewer lines, each
// but the last nearly as wide as the box, and the whole link still there.
TEST(TextPainterTest, ALinkThatBreaksAnywhereFillsItsLines) {
    ArabicFontChoice font = ArabicFonts::Find();
    ASSERT_FALSE(font.family.empty()) << font.error;
    TextPainter painter(font.family);
    const std::string link = "https://college-demo.page.link/?link=http://college-demo.example?iby=1&apn=college.velmora.app";
    TextStyle style;
    style.pixelSize = 48;
    style.wrap = true;
    style.maxLines = 0;
    const float width = 624;
    // The height of a single line, used below to turn heights into numbers of lines.
    const float oneLine = painter.Measure("x", style, width).y;
    // Has to be measured before breakAnywhere is set, since the same style object is changed and
    // used again.
    const float byWords = painter.Measure(link, style, width).y;
    style.breakAnywhere = true;
    TextPainter::Extent anywhere = painter.Lay(link, style, {width, 0});
    EXPECT_FALSE(anywhere.cut);
    // Half a line of leeway absorbs small differences in height: with lines of 60, five take 300,
    // and four pass because 240 is under 270.
    EXPECT_LT(anywhere.size.y, byWords - oneLine / 2) << "at least a line fewer";
    // The natural width of the link on one line: a copy of the style with wrapping off, in a width
    // far larger than needed.
    const float wholeWidth = painter.Measure(link, [&] { TextStyle one = style; one.wrap = false; return one; }(), 1e6f).x;
    const int lines = static_cast<int>(std::lround(anywhere.size.y / oneLine));
    // The fewest lines that can hold the link: 2000 pixels in lines of 624 is 3.2, so 4. One line
    // more would mean that space was left unused.
    EXPECT_EQ(lines, static_cast<int>(std::ceil(wholeWidth / width))) << "no line left short but the last";
}

TEST(ArabicFontsTest, MissingArabicFontIsAClearError) {
    // A configuration without fonts gives the same failure on any machine, whatever is installed
    // there.
    FcConfig* empty = FcConfigCreate();
    ArabicFontChoice none = ArabicFonts::Find(empty);
    // Destroyed before the result is read, so the family and error that Find returns must not
    // depend on the configuration.
    FcConfigDestroy(empty);
    EXPECT_TRUE(none.family.empty());
    // The message has to name the package to install, so that whoever reads it can act on it.
    EXPECT_NE(none.error.find("fonts-noto-core"), std::string::npos) << none.error;

    // Uses the system's own configuration, so this passes only where Noto Sans Arabic is
    // installed.
    ArabicFontChoice installed = ArabicFonts::Find();
    EXPECT_EQ(installed.family, "Noto Sans Arabic") << installed.error;
}

TEST(ArabicFontsTest, ASearchStartedBehindTheStartAnswersEveryLaterAskAlike) {
    ArabicFonts::FindSoon();
    // Called twice on purpose: asking again while a search may still be running must do no harm.
    ArabicFonts::FindSoon();
    ArabicFontChoice fromThread;
    // Asks from a second thread while this one asks too, so both may be waiting for the same
    // search. The thread writes fromThread, which may therefore be read only after join.
    std::thread other([&] { fromThread = ArabicFonts::Find(); });
    ArabicFontChoice here = ArabicFonts::Find();
    other.join();
    EXPECT_EQ(here.family, "Noto Sans Arabic") << here.error;
    EXPECT_EQ(fromThread.family, here.family);
    // An explicit configuration is still searched on its own.
    FcConfig* empty = FcConfigCreate();
    // The default search has already found a family by now; an empty answer here shows that its
    // result is not handed out for another configuration.
    EXPECT_TRUE(ArabicFonts::Find(empty).family.empty());
    FcConfigDestroy(empty);
}
}
