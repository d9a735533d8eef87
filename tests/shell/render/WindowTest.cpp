/*
 * Checks how SDL events become engine input, first by calling WindowInput::Handle directly, then
 * through a real window run by RunWindow. The direct tests share a pad that records pointer
 * callbacks, a watcher that counts back-key frames and a text field; they hand in events, run a
 * frame where the effect arrives with the frame, and compare what was recorded. The window test
 * pushes events into SDL's queue from a list of steps advanced by the loop, and keeps its readings
 * in locals that are checked once the loop has ended. Window pixels are twice the engine's logical
 * units in both.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cairo.h>

#include <functional>

#include "engine/Engine.h"
#include "engine/PointerEvents.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextInput.h"
#include "platform/system/DesktopSystem.h"
#include "shell/render/PreviewScene.h"
#include "shell/render/SceneRenderer.h"
#include "shell/window/AppWindow.h"
#include "shell/window/WindowInput.h"
#include "shell/window/XvfbServer.h"

namespace {
// Records what the pointer dispatch hands to its object.
class PointerRecorder : public Component,
                        public IPointerDownHandler,
                        public IPointerClickHandler,
                        public IDragHandler,
                        public IScrollHandler {
public:
    void OnPointerDown(PointerEventData& e) override { downs.push_back(e.position); }
    void OnPointerClick(PointerEventData& e) override { clicks.push_back(e.position); }
    void OnDrag(PointerEventData& e) override { drags.push_back(e.delta); }
    void OnScroll(PointerEventData& e) override { scrolls.push_back(e.scrollDelta); }
    std::vector<Vec2> downs, clicks, drags, scrolls;
};

// Watches for the back key in its per-frame step, as the app's navigation does.
class BackKeyWatcher : public Component {
public:
    void Update() override {
        // Counts frames that see the key down, not key events, so the tests run a frame after each
        // key they want counted.
        if (GetEngine().BackKeyDown()) ++presses;
    }
    int presses = 0;
};

SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    // Motion and button are separate members of SDL's event union, so the type decides which one
    // gets the coordinates. The button's state field stays zero even for a press; the event type
    // alone tells press from release.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}
SDL_Event Key(SDL_Keycode key, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}
SDL_Event Typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // SDL's text field is a fixed array, so a longer string would be cut and still terminated. The
    // Arabic word used below takes 10 bytes in UTF-8 and fits.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

struct WindowInputTest : ::testing::Test {
    // The 2 is the number of window pixels per logical unit. The engine is declared before the
    // input that is built on it, so it is constructed first and destroyed last.
    WindowInputTest() : input(engine, 2) {
        SceneObject& pad = engine.GetScene().CreateObject("Pad");
        pad.Rect().SetFrame(0, 0, 360, 640);
        pad.AddComponent<Image>();
        recorder = &pad.AddComponent<PointerRecorder>();
        watcher = &pad.AddComponent<BackKeyWatcher>();
        SceneObject& field = engine.GetScene().CreateObject("Field");
        field.Rect().SetFrame(0, 600, 360, 40);
        // The field lies over the pad's bottom 40 units and starts inactive; the tests that type
        // into it switch it on first.
        field.SetActive(false);
        // The local reference hides the member of the same name, hence this->.
        this->field = &field.AddComponent<TextInput>();
        engine.RunFrame(1.0 / 60);
    }
    Engine engine;
    WindowInput input;
    PointerRecorder* recorder = nullptr;
    BackKeyWatcher* watcher = nullptr;
    TextInput* field = nullptr;
};

TEST_F(WindowInputTest, MouseBecomesPointerInLogicalUnits) {
    EXPECT_FALSE(input.Handle(Mouse(SDL_MOUSEMOTION, 10, 10))) << "hovering asks for no frame";
    // Press and release are both queued before a single frame, which must deliver both. Halving
    // gives (100, 200) and (101, 201), and a shift of one unit between them still counts as a tap.
    EXPECT_TRUE(input.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 200, 400)));
    EXPECT_TRUE(input.Handle(Mouse(SDL_MOUSEBUTTONUP, 202, 402)));
    engine.RunFrame(1.0 / 60);
    ASSERT_EQ(recorder->downs.size(), 1u);
    EXPECT_EQ(recorder->downs[0], (Vec2{100, 200}));
    ASSERT_EQ(recorder->clicks.size(), 1u);
    EXPECT_EQ(recorder->clicks[0], (Vec2{101, 201}));

    input.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 200, 400));
    input.Handle(Mouse(SDL_MOUSEMOTION, 200, 300));
    input.Handle(Mouse(SDL_MOUSEMOTION, 200, 280));
    input.Handle(Mouse(SDL_MOUSEBUTTONUP, 200, 280));
    engine.RunFrame(1.0 / 60);
    EXPECT_EQ(recorder->clicks.size(), 1u) << "a drag is no tap";
    ASSERT_FALSE(recorder->drags.empty());
    // The deltas are summed because the number of drag callbacks is left open: 400 to 280 is -120
    // pixels, so -60 units.
    float moved = 0;
    for (Vec2 d : recorder->drags) moved += d.y;
    EXPECT_FLOAT_EQ(moved, -60);
}

TEST_F(WindowInputTest, BackKeyFromEscapeAndFromBackspaceWithoutFocus) {
    input.Handle(Key(SDLK_ESCAPE));
    engine.RunFrame(1.0 / 60);
    EXPECT_EQ(watcher->presses, 1);
    input.Handle(Key(SDLK_BACKSPACE));
    engine.RunFrame(1.0 / 60);
    EXPECT_EQ(watcher->presses, 2);

    field->Object().SetActive(true);
    field->Focus();
    // Two letters, so that one backspace leaves something to compare.
    field->SetTextFromUser("ab");
    EXPECT_TRUE(input.Handle(Key(SDLK_BACKSPACE)));
    engine.RunFrame(1.0 / 60);
    EXPECT_EQ(field->GetText(), "a") << "backspace edits the focused field";
    EXPECT_EQ(watcher->presses, 2) << "and is no back key then";
    input.Handle(Key(SDLK_ESCAPE));
    engine.RunFrame(1.0 / 60);
    EXPECT_EQ(watcher->presses, 3) << "escape is always the back key";
}

TEST_F(WindowInputTest, TypingGoesToTheFocusedField) {
    EXPECT_FALSE(input.Handle(Typed("x"))) << "no field, no effect";
    field->Object().SetActive(true);
    std::string ended;
    field->onEndEdit.AddListener([&ended](std::string text) { ended = text; });
    field->Focus();
    // The text checks in this test run no frame: typed text, paste and enter take effect within
    // Handle itself.
    input.Handle(Typed("مرحبا"));
    input.Handle(Typed(" 12"));
    EXPECT_EQ(field->GetText(), "مرحبا 12");
    // Replaces the clipboard source, so the paste does not depend on what the desktop's clipboard
    // holds.
    input.clipboardText = [] { return std::string("!"); };
    input.Handle(Key(SDLK_v, KMOD_LCTRL));
    EXPECT_EQ(field->GetText(), "مرحبا 12!");
    EXPECT_TRUE(input.Handle(Key(SDLK_RETURN)));
    EXPECT_EQ(ended, "مرحبا 12!");
    EXPECT_EQ(engine.FocusedInput(), nullptr) << "enter ends editing";
}

TEST_F(WindowInputTest, WheelScrollsWhereTheMouseIs) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // Both the precise and the whole-step field are set, as SDL does for a real wheel. No mouse
    // event comes first, so the scroll goes to the position the input starts with, which has to
    // lie on the pad.
    wheel.wheel.preciseY = 1;
    wheel.wheel.y = 1;
    EXPECT_TRUE(input.Handle(wheel));
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    input.Handle(wheel);
    engine.RunFrame(1.0 / 60);
    ASSERT_EQ(recorder->scrolls.size(), 2u);
    EXPECT_EQ(recorder->scrolls[0], (Vec2{0, 1})) << "wheel up moves the content down";
    EXPECT_EQ(recorder->scrolls[1], (Vec2{0, -1}));
}

// The window itself, on a private X server.
TEST(WindowOnXvfb, OpensTurnsTakesInputAndIdles) {
    if (!XvfbServer::IsInstalled()) GTEST_SKIP() << "Xvfb is not installed (./run setup installs xvfb)";
    XvfbServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    Engine engine;
    PreviewScene::BuildHome(engine.GetScene());
    SceneObject* homeButton = engine.GetScene().Find("HomeButton");
    ASSERT_TRUE(homeButton);
    auto& recorder = homeButton->AddComponent<PointerRecorder>();
    homeButton->AddComponent<Image>().SetColor({1, 1, 1, 0});
    // The system's clock stays at 0 for the whole test; the waits below measure real time with
    // SDL_GetTicks.
    double now = 0;
    DesktopSystem system(nullptr, [&now] { return now; });

    WindowOptions options;
    options.maxSeconds = 30;  // a stuck loop fails the test instead of hanging it
    int windowW = 0, windowH = 0, turnedW = 0, turnedH = 0;
    Vec2 turnedScreen;
    std::uint64_t presented = 0, presentedAfterHover = 0, framesAfterHover = 0, framesBeforeHover = 0;
    // The two start out different, so the comparison at the end fails if neither surface was ever
    // read.
    std::uint32_t pixel = 0, windowPixel = 1;
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    // Gives the loop an event to turn on when there is no input. The hover check relies on such an
    // event running no frame of its own.
    auto wake = [&push] {
        SDL_Event user{};
        user.type = SDL_USEREVENT;
        push(user);
    };
    // Each step runs on a turn of the loop; a step returning false runs again next turn.
    Uint32 stepStarted = 0;
    // True once 300 ms have passed since the previous step finished, which leaves the loop time to
    // handle what that step pushed.
    auto settle = [&stepStarted] { return SDL_GetTicks() - stepStarted >= 300; };
    std::vector<std::function<bool(AppWindow&)>> steps = {
        [&](AppWindow& window) {
            SDL_GetWindowSize(window.Handle(), &windowW, &windowH);
            Vec2 c = homeButton->Rect().WorldRect().Center();
            // Logical units times 2 give window pixels. The cast drops less than one pixel, or
            // half a unit, which the tolerance of 1 in the click check covers.
            push(Mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(c.x * 2), static_cast<int>(c.y * 2)));
            push(Mouse(SDL_MOUSEBUTTONUP, static_cast<int>(c.x * 2), static_cast<int>(c.y * 2)));
            return true;
        },
        [&](AppWindow&) { return settle(); },
        [&](AppWindow& window) {
            // Read after the wait, so frames caused by the tap are already part of the baseline.
            presented = window.FramesPresented();
            framesBeforeHover = window.FramesRun();
            push(Mouse(SDL_MOUSEMOTION, 5, 5));
            return true;
        },
        [&](AppWindow&) { return settle(); },
        [&](AppWindow& window) {
            presentedAfterHover = window.FramesPresented();
            framesAfterHover = window.FramesRun();
            system.SetOrientation(ScreenOrientation::landscapeLeft);
            push(Key(SDLK_ESCAPE));  // runs a frame, after which the window turns
            return true;
        },
        [&](AppWindow&) { return settle(); },
        [&](AppWindow& window) {
            SDL_GetWindowSize(window.Handle(), &turnedW, &turnedH);
            turnedScreen = engine.GetScene().ScreenSize();
            cairo_surface_t* frame = window.Renderer()->Surface();
            // Cairo may hold back drawing; its surface must be flushed before the pixels are read
            // directly.
            cairo_surface_flush(frame);
            // The pixel at (100, 100): 100 rows of stride bytes, then 100 pixels of 4 bytes.
            pixel = *reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(frame) +
                                                      cairo_image_surface_get_stride(frame) * 100 + 4 * 100);
            // What the window shows is the frame drawn.
            if (SDL_Surface* shown = SDL_GetWindowSurface(window.Handle())) {
                Uint8 r, g, b;
                SDL_LockSurface(shown);
                Uint32 raw = *reinterpret_cast<Uint32*>(static_cast<Uint8*>(shown->pixels) + shown->pitch * 100 + 100 * shown->format->BytesPerPixel);
                // The window's pixel format may differ from cairo's, so the colour is unpacked and
                // put together again as 0xRRGGBB; 0x12, 0x34 and 0x56 become 0x123456.
                SDL_GetRGB(raw, shown->format, &r, &g, &b);
                SDL_UnlockSurface(shown);
                windowPixel = (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b;
            }
            system.Quit();
            return true;
        },
    };
    std::size_t step = 0;
    options.onTurn = [&](AppWindow& window) {
        // The loop may turn again after the last step, hence the bound. The start time moves only
        // when a step succeeds, so a waiting step keeps measuring from the same moment.
        if (step < steps.size() && steps[step](window)) {
            ++step;
            stepStarted = SDL_GetTicks();
        }
        wake();
        return true;
    };
    EXPECT_EQ(RunWindow(engine, system, options), 0);
    EXPECT_EQ(windowW, 720);
    EXPECT_EQ(windowH, 1280);
    ASSERT_EQ(recorder.clicks.size(), 1u) << "the tap reached the button";
    EXPECT_NEAR(recorder.clicks[0].x, homeButton->Rect().WorldRect().Center().x, 1);
    EXPECT_EQ(turnedW, 1280);
    EXPECT_EQ(turnedH, 720);
    EXPECT_EQ(turnedScreen, (Vec2{640, 360}));
    EXPECT_NE(pixel, 0u) << "frames were drawn";
    // The mask drops cairo's top byte, which windowPixel does not have.
    EXPECT_EQ(windowPixel, pixel & 0xFFFFFF) << "the window shows the drawn frame";
    // Fails if the loop ended before the last step, for instance at the time limit.
    EXPECT_EQ(step, steps.size());
    EXPECT_EQ(presentedAfterHover, presented) << "an unchanged screen draws nothing";
    EXPECT_EQ(framesAfterHover, framesBeforeHover) << "hovering runs no frame";
}
}
