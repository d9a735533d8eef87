// Screenshots of the app's own scene: the login screen at start and the home screen
// with its three lists filled.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdio>
#include <cstring>
#include <set>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "app/core/UIManager.h"
#include "engine/ItemPool.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextureImage.h"
#include "engine/ui/TextInput.h"
#include "shell/render/ArabicFonts.h"
#include "shell/render/CairoScreenshotter.h"
#include "shell/render/PreviewScene.h"
#include "shell/render/SceneRenderer.h"
#include "tests/app/scene/AppSceneFixture.h"
#include "tests/shell/render/FrameProbe.h"

namespace {
// Draws the app's scene into a 720 by 1280 pixel frame at scale 2, so the scene is 360 by 640
// units. This is why scene rectangles are converted to pixels with a factor of 2 throughout.
class AppScreensTest : public AppSceneFixture {
protected:
    void SetUp() override {
        AppSceneFixture::SetUp();
        std::string error;
        renderer = SceneRenderer::Create(720, 1280, 2, &error);
        ASSERT_TRUE(renderer) << error;
        // Kept in the probe's colour type so that sampled pixels can be compared with it.
        background = FrameProbe::FromColor(renderer->background);
    }

    // The header title's own ink: the frame with it less the frame without it.
    std::optional<PixelBox> TitleInk() {
        renderer->Render(scene());
        // A copy is needed because the next Render draws over the same surface.
        std::vector<std::uint32_t> with(PixelsOf());
        Text* title = Named("HeaderTitle").GetComponent<Text>();
        // Only the text component is switched off, so the rest of the header stays and the title
        // alone makes the difference between the frames.
        title->SetEnabled(false);
        renderer->Render(scene());
        std::vector<std::uint32_t> without(PixelsOf());
        // Switched on again for later frames, but not drawn again: the surface is left without the
        // title. Render once more before probing a frame that needs it.
        title->SetEnabled(true);
        std::optional<PixelBox> box;
        for (int y = 0; y < 1280; ++y)
            for (int x = 0; x < 720; ++x)
                if (with[y * 720 + x] != without[y * 720 + x]) {
                    // The right and bottom edges lie one past the last pixel. A single differing
                    // pixel at (10, 20) gives the box 10, 20, 11, 21 with width 1. If no pixel
                    // differs, the result stays empty.
                    if (!box) box = PixelBox{x, y, x + 1, y + 1};
                    box->x0 = std::min(box->x0, x);
                    box->y0 = std::min(box->y0, y);
                    box->x1 = std::max(box->x1, x + 1);
                    box->y1 = std::max(box->y1, y + 1);
                }
        return box;
    }
    std::vector<std::uint32_t> PixelsOf() {
        cairo_surface_t* s = renderer->Surface();
        // Cairo requires a flush before the pixel memory is read directly.
        cairo_surface_flush(s);
        std::vector<std::uint32_t> out(720 * 1280);
        for (int y = 0; y < 1280; ++y)
            std::memcpy(&out[y * 720], cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), 720 * 4);
        return out;
    }
    // Not blank: much of the frame is drawn, in several colours.
    void ExpectNotBlank(const FrameProbe& probe) {
        int drawn = 0;
        std::set<std::uint32_t> colours;
        // Every fourth pixel in both directions is enough. A 720 by 1280 frame gives 180 * 320 =
        // 57600 samples, of which more than a fifth, 11520, must differ from the background.
        for (int y = 0; y < probe.height; y += 4)
            for (int x = 0; x < probe.width; x += 4) {
                Rgb c = probe.At(x, y);
                if (!FrameProbe::Near(c, background, 2)) ++drawn;
                // Packs the three channels into one number, so the set counts distinct colours.
                colours.insert((c.r << 16) | (c.g << 8) | c.b);
            }
        EXPECT_GT(drawn, (probe.width / 4) * (probe.height / 4) / 5);
        EXPECT_GT(colours.size(), 20u);
    }
    // Checks the title by its text and by the pixels it really drew. It renders through TitleInk,
    // so the frame on the surface afterwards has no title.
    void ExpectTitleInHeader(const std::string& title) {
        EXPECT_EQ(TextOf("HeaderTitle"), title);
        auto ink = TitleInk();
        // Fatal within this helper only: it returns here and does not read an empty box, but the
        // calling test goes on.
        ASSERT_TRUE(ink) << "the header title drew nothing";
        PixelBox header = FrameProbe::OfRect(Named("Header").Rect().WorldRect(), 2);
        EXPECT_GE(ink->x0, header.x0);
        EXPECT_LE(ink->x1, header.x1);
        EXPECT_GE(ink->y0, header.y0);
        EXPECT_LE(ink->y1, header.y1);
        EXPECT_GT(ink->Width(), 40);
        // Centred over the bar, whatever sits at its left.
        EXPECT_NEAR((ink->x0 + ink->x1) / 2.0, (header.x0 + header.x1) / 2.0, 3);
        for (const char* button : {"ChatButton", "CourseSearchButton"}) {
            // A hidden button takes no part. For one that is shown, the title's ink must start at
            // or beyond the button's right edge.
            if (!Shown(button)) continue;
            EXPECT_GE(ink->x0, FrameProbe::OfRect(Named(button).Rect().WorldRect(), 2).x1) << button;
        }
    }

    std::unique_ptr<SceneRenderer> renderer;
    Rgb background;
};

// Checks the first frame after start, without signing in: the login screen is up, drawn, titled
// and its two buttons have captions.
TEST_F(AppScreensTest, LoginScreenIsDrawnWithItsHeaderTitle) {
    engine.RunFrame(frame);
    ASSERT_TRUE(Shown("LoginScreen"));
    renderer->Render(scene());
    ExpectNotBlank(FrameProbe(renderer->Surface()));
    ExpectTitleInHeader(TextOf("HeaderTitle"));

    // The sign-in buttons' labels are drawn inside the buttons.
    renderer->Render(scene());
    FrameProbe probe(renderer->Surface());
    for (const char* name : {"FacebookLoginButton", "GoogleLoginButton"}) {
        PixelBox button = FrameProbe::OfRect(Named(name).Rect().WorldRect(), 2);
        // The button's fill is sampled 6 pixels in from its left edge at half height. Pixels that
        // differ clearly from that colour count as the caption, so this spot must stay free of
        // text and border.
        Rgb fill = probe.At(button.x0 + 6, (button.y0 + button.y1) / 2);
        EXPECT_TRUE(probe.Ink(button, fill, 40)) << name << " has a caption";
    }
}

// Signs in, fills the home lists from the preview data and checks that one course item is really
// drawn, picture and name included.
TEST_F(AppScreensTest, FilledHomeScreenIsDrawn) {
    SignIn();
    UIManager::Instance().GoToScreen("Home");
    engine.RunFrame(frame);
    // The lists filled as the home screen does it: course items from the pool.
    ASSERT_TRUE(PreviewScene::FillAppHomeLists(scene(), 4));
    // The loader is switched off before the frame that settles the scene for drawing.
    UIManager::Instance().DisableLoader();
    engine.RunFrame(frame);
    ASSERT_TRUE(Shown("HomeScreen"));
    ASSERT_TRUE(Shown("FeaturedSection"));

    renderer->Render(scene());
    FrameProbe probe(renderer->Surface());
    ExpectNotBlank(probe);
    ExpectTitleInHeader("الرئيسية");

    // The first featured course sits at the right and shows its picture.
    std::vector<SceneObject*> items = scene().FindAll("CourseItem");
    ASSERT_FALSE(items.empty());
    SceneObject* first = nullptr;
    for (SceneObject* item : items)
        if (item->IsDescendantOf(Named("FeaturedList")) && (!first || item->Rect().WorldRect().x > first->Rect().WorldRect().x))
            first = item;
    ASSERT_TRUE(first);
    // 180 is half the scene's width of 360 units.
    EXPECT_GT(first->Rect().WorldRect().Center().x, 180) << "the row starts at the right";
    // Its picture is drawn: the picture's own colours fill its box.
    SceneObject* image = first->FindDescendant("CourseImage");
    PixelBox pictureBox = FrameProbe::OfRect(image->Rect().WorldRect(), 2);
    const Texture& texture = *image->GetComponent<TextureImage>()->GetTexture();
    // Four bytes per pixel, rows one after another. For a texture 100 wide and 60 high the middle
    // pixel starts at (30 * 100 + 50) * 4 = byte 12200.
    const std::uint8_t* middle = &texture.rgba[((texture.height / 2) * texture.width + texture.width / 2) * 4];
    Rgb centre = probe.At((pictureBox.x0 + pictureBox.x1) / 2, (pictureBox.y0 + pictureBox.y1) / 2);
    // The middle of the drawn box is compared with the middle of the texture. The tolerance of 12
    // allows for small colour changes when the picture is scaled.
    EXPECT_TRUE(FrameProbe::Near(centre, {middle[0], middle[1], middle[2]}, 12)) << "course picture drawn";
    // Its name is drawn under the picture, inside the item.
    PixelBox name = FrameProbe::OfRect(first->FindDescendant("CourseName")->Rect().WorldRect(), 2);
    EXPECT_TRUE(probe.Ink(name, probe.At(name.x0 + 1, name.y0 + 1), 60)) << "course name drawn";
}

// Covers the title together with a button at its left: it must stay centred over the bar and clear
// of the button.
TEST_F(AppScreensTest, CoursesHeaderTitleIsCentredBesideTheSearchButton) {
    SignIn();
    UIManager::Instance().GoToScreen("Courses");
    UIManager::Instance().DisableLoader();
    engine.RunFrame(frame);
    // Needed because ExpectTitleInHeader skips hidden buttons. Without this assertion the overlap
    // check could pass without having compared anything.
    ASSERT_TRUE(Shown("CourseSearchButton"));
    ExpectTitleInHeader("الكورسات");
}

// The scene's own one-line labels (navigation, buttons, panel titles, header titles,
// placeholders) show whole at their own size: none is set smaller or cut to fit.
TEST_F(AppScreensTest, FixedOneLineLabelsFitTheirBoxesAtTheirSize) {
    // Without a font the measurements would mean nothing, so the test stops with the finder's own
    // message.
    ArabicFontChoice font = ArabicFonts::Find();
    ASSERT_FALSE(font.family.empty()) << font.error;
    TextPainter painter(font.family);
    // Measures a text with the label's size, weight and direction, and compares its width with the
    // label's box in pixels. An empty text has nothing to fit and is skipped.
    auto fits = [&](const std::string& what, const std::string& text, const Text& label) {
        if (text.empty()) return;
        TextStyle style;
        style.pixelSize = label.FontSize() * 2;
        style.bold = label.Bold();
        style.rightToLeft = label.IsRightToLeft();
        // The limit of a million pixels is far beyond any label, so the result is the width the
        // text takes on a single line.
        float natural = painter.Measure(text, style, 1e6f).x;
        // The box is rounded down to whole pixels: 100.3 units make 200.6 pixels, and the text may
        // take 200.
        EXPECT_LE(natural, std::floor(label.Object().Rect().Width() * 2)) << what << ": " << text;
    };
    auto checkCanvas = [&](const std::string& when) {
        for (Text* label : Named("Canvas").GetComponentsInChildren<Text>(true)) {
            // Wrapping labels may use several lines, so their one-line width says nothing about
            // fitting.
            if (label->Wraps()) continue;
            std::string what = when + " " + label->Object().Name() + " under " + label->Object().Parent()->Name();
            // A TextInput is itself a Text, so it turns up in this list too. Its placeholder is
            // the fixed label to measure, not the text typed into it.
            if (auto* input = dynamic_cast<TextInput*>(label))
                fits(what + " (placeholder)", input->Placeholder(), *input);
            else
                fits(what, label->GetText(), *label);
        }
    };
    checkCanvas("at start");
    SignIn();
    // The header title changes with the screen, so one pass at the start cannot cover it. It is
    // measured again on each screen after a frame has run.
    for (const char* screen : {"Home", "Topics", "Courses", "Course", "Offers", "Profile"}) {
        UIManager::Instance().GoToScreen(screen);
        engine.RunFrame(frame);
        fits(std::string(screen) + " header", TextOf("HeaderTitle"), *Named("HeaderTitle").GetComponent<Text>());
    }
}

// Saves the login screen through CairoScreenshotter and reads the file back, which checks the
// stored picture itself and not only the result of Save.
TEST_F(AppScreensTest, ScreenshotsAreWrittenAsPngFiles) {
    engine.RunFrame(frame);
    // The process id in the name keeps test programs running at the same time out of each other's
    // folders.
    auto dir = std::filesystem::temp_directory_path() / ("render-shots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    CairoScreenshotter shooter;
    std::string path = (dir / "login.png").string();
    ASSERT_TRUE(shooter.Save(scene(), path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Cairo does not return null for a missing or broken file but a surface in an error state, so
    // the status has to be asked before size and pixels are used.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 720);
    EXPECT_EQ(cairo_image_surface_get_height(png), 1280);
    ExpectNotBlank(FrameProbe(png));
    // The surface belongs to this test and is released only after the probe has read it.
    cairo_surface_destroy(png);
    // An unwritable place is a clear failure, not a crash.
    EXPECT_FALSE(shooter.Save(scene(), (dir / "no-such-folder" / "x.png").string()));
    std::filesystem::remove_all(dir);
}
}
