/*
 * Turns SDL events and passing time into engine frames and copies the drawn picture to a desktop
 * window. Run opens the window, shows a first frame and loops: NextFrameIn decides how long to
 * sleep, the queued events are drained, and RunOneFrame steps the engine if something reached the
 * app or the frame is due. RunOneFrame notes whether the scene changed, which NextFrameIn reads on
 * the next turn. The frame methods use the renderer and window without checking them, so Open must
 * have succeeded first.
 */
#include "shell/window/AppWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <SDL.h>
#include <cairo.h>

#include "engine/Engine.h"
#include "platform/system/DesktopSystem.h"
#include "platform/system/Log.h"
#include "shell/render/SceneRenderer.h"

namespace {
using WallClock = std::chrono::steady_clock;
constexpr double frameSeconds = 1.0 / 60;
// Routines waiting on time are resumed this often when nothing else runs.
constexpr double routineSeconds = 1.0 / 30;
// After an untimed sleep, the first frame moves time on by one frame, not by the
// length of the sleep (nothing was waiting on time, and blends should start smoothly).
constexpr double wakeDelta = 1.0 / 60;
// A timed sleep longer than this means the machine was suspended.
constexpr double maxDelta = 5.0;

double Seconds(WallClock::duration d) { return std::chrono::duration<double>(d).count(); }
}

AppWindow::AppWindow(Engine& engine, DesktopSystem& system, WindowOptions options)
    : engine(engine), system(system), options(std::move(options)), input(engine, this->options.scale) {
    // The parameter of the same name has been moved from, so the body has to go through the
    // member. The input's initializer also reads the member, which relies on options being
    // declared before input in the class.
    if (this->options.scale <= 0) this->options.scale = 1;
    logical = {this->options.logicalWidth, this->options.logicalHeight};
}

AppWindow::~AppWindow() { Close(); }

bool AppWindow::Open() {
    // The frame is drawn in memory and copied to the window: no GPU renderer behind the
    // window surface (on a machine without one it would be a software GL with its threads).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only video: the joystick and sensor systems would make SDL poll instead of sleeping.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogError(std::string("Could not open a window: ") + SDL_GetError());
        return false;
    }
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && usable.w > 0) {
        float fits = std::min(usable.w / logical.x, usable.h / logical.y);
        if (fits < options.scale) {
            // Rounds down to quarter steps, but not below 0.5. For 360 × 640 at scale 2 on a
            // display with 728 usable rows, 728 / 640 is 1.1375, which gives scale 1.
            float smaller = std::max(0.5f, std::floor(fits * 4) / 4);
            LogInfo("The window is drawn at scale " + std::to_string(smaller) + " to fit the display");
            options.scale = smaller;
            // The input was built with the scale asked for and must use the same one as the
            // picture.
            input.SetScale(smaller);
        }
    }
    std::string error;
    renderer = SceneRenderer::Create(static_cast<int>(std::lround(logical.x * options.scale)),
                                     static_cast<int>(std::lround(logical.y * options.scale)), options.scale, &error);
    if (!renderer) {
        LogError(error);
        // Close ends the video system only when there is a window, so the failure paths here have
        // to do it themselves.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    renderer->SetToastSource(&system, options.toastClock);
    Uint32 flags = options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              renderer->PixelWidth(), renderer->PixelHeight(), flags);
    if (!window) {
        LogError(std::string("Could not open a window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_StopTextInput();
    textInputOn = false;
    engine.GetScene().SetScreenSize(logical);
    return true;
}

void AppWindow::Close() {
    // Run closes the window and the destructor calls this again; the cleared pointer makes the
    // second call do nothing.
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void AppWindow::FollowOrientation() {
    bool wantLandscape = system.Orientation() != ScreenOrientation::portrait;
    if (wantLandscape == landscape) return;
    landscape = wantLandscape;
    // Both sizes are worked out from the options and not by swapping the current ones, so it does
    // not matter which side the options give as the longer. At scale 1, 360 × 640 turns into 640 ×
    // 360.
    float shortSide = std::min(options.logicalWidth, options.logicalHeight);
    float longSide = std::max(options.logicalWidth, options.logicalHeight);
    logical = landscape ? Vec2{longSide, shortSide} : Vec2{shortSide, longSide};
    int w = static_cast<int>(std::lround(logical.x * options.scale)), h = static_cast<int>(std::lround(logical.y * options.scale));
    SDL_SetWindowSize(window, w, h);
    renderer->Resize(w, h, options.scale);
    engine.GetScene().SetScreenSize(logical);
    LogInfo(std::string("Window turned to ") + (landscape ? "landscape" : "portrait"));
}

void AppWindow::FollowTextFocus() {
    bool want = engine.FocusedInput() != nullptr;
    // SDL is told only when the focus state flips, not on every frame.
    if (want == textInputOn) return;
    textInputOn = want;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void AppWindow::RunOneFrame(double delta) {
    // Taken before the engine runs, so the comparison below also counts changes made by the
    // afterFrame hook and by a turn of the window.
    std::uint64_t before = engine.GetScene().ChangeCount();
    engine.RunFrame(delta);
    ++framesRun;
    if (options.afterFrame) options.afterFrame();
    // Orientation is followed before drawing, so a turn is already drawn at its new size in this
    // frame.
    FollowOrientation();
    FollowTextFocus();
    lastFrameChanged = engine.GetScene().ChangeCount() != before;
    if (renderer->RenderIfChanged(engine.GetScene())) Present();
}

void AppWindow::Present() {
    // Fetched anew each time, because SDL makes the old window surface invalid when the window is
    // resized.
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    cairo_surface_t* frame = renderer->Surface();
    // This surface borrows cairo's pixels without copying them; freeing it below leaves the frame
    // intact.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(frame), cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame),
        32, cairo_image_surface_get_stride(frame), SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    // SDL blends surfaces that have alpha by default; this makes the blit a plain copy.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
    ++framesPresented;
}

double AppWindow::NextFrameIn() const {
    double next = -1;
    // Keeps the shortest delay offered and ignores negative ones. With a request in flight (1/60
    // s) and a waiting routine (1/30 s) the answer is 1/60 s; if nothing is offered it stays at
    // -1.
    auto consider = [&next](double seconds) {
        if (seconds >= 0 && (next < 0 || seconds < next)) next = seconds;
    };
    if (lastFrameChanged || engine.HasQueuedInput() || input.ButtonDown()) consider(frameSeconds);
    if (options.busy && options.busy()) consider(frameSeconds);
    if (const_cast<Engine&>(engine).Routines().Count() > 0) consider(routineSeconds);
    if (auto toastIn = renderer->NextAnimationDelay()) consider(std::max(0.0, *toastIn));
    return next;
}

int AppWindow::Run() {
    if (!Open()) return 1;
    WallClock::time_point started = WallClock::now();
    WallClock::time_point lastFrame = started;
    RunOneFrame(frameSeconds);
    // Shows the picture even if RunOneFrame found nothing to redraw, so the new window does not
    // stay blank.
    Present();

    while (true) {
        // When the next frame is due, if anything is waiting on time.
        double in = NextFrameIn();
        bool timed = in >= 0;
        // Counted from the start of the last frame, so the time that frame took comes off the
        // sleep: after 6 ms of work, about 10.7 of the 16.7 ms remain.
        WallClock::time_point due = lastFrame + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(std::max(0.0, in)));
        double wait = timed ? Seconds(due - WallClock::now()) : -1;
        if (options.maxSeconds > 0) {
            double left = options.maxSeconds - Seconds(WallClock::now() - started);
            if (left <= 0) break;
            // The time limit also cuts short a sleep that has no timeout of its own; the next turn
            // then finds nothing left and ends the loop.
            if (wait < 0 || wait > left) wait = left;
        }

        SDL_Event event;
        // SDL takes whole milliseconds, so the wait is rounded up, 10.7 ms to 11. Rounding down
        // would wake the loop before the frame is due.
        bool got = wait >= 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(std::max(0.0, wait) * 1000))) != 0
                             : SDL_WaitEvent(&event) != 0;
        bool reachedApp = false;
        bool expose = false;
        // Empties the queue before any frame is run, so a burst of mouse moves costs one frame and
        // not one each.
        while (got) {
            reachedApp |= input.Handle(event);
            if (event.type == SDL_WINDOWEVENT &&
                (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                expose = true;
            // Minimising the window is the desktop's going to the background; restoring it, coming back.
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_MINIMIZED)
                reachedApp |= system.Pausing().SetPaused(true);
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_RESTORED)
                reachedApp |= system.Pausing().SetPaused(false);
            if (event.type == SDL_WINDOWEVENT && options.onHidden &&
                (event.window.event == SDL_WINDOWEVENT_HIDDEN || event.window.event == SDL_WINDOWEVENT_MINIMIZED))
                options.onHidden();
            got = SDL_PollEvent(&event) != 0;
        }
        // Called on every turn, even without an event, and a true result brings on a frame just as
        // input does.
        if (options.pump && options.pump()) reachedApp = true;
        if (input.QuitAsked() || system.QuitRequested()) break;

        WallClock::time_point now = WallClock::now();
        // A wake up to half a millisecond early counts as on time, which saves another tiny sleep.
        // Without a timed frame the due time means nothing, so it is checked only when timed.
        if (reachedApp || (timed && now + std::chrono::microseconds(500) >= due)) {
            double elapsed = Seconds(now - lastFrame);
            lastFrame = now;
            // After a timed wait that lasted 20 s the engine advances 5 s; after an untimed one,
            // at most 1/60 s. The last frame's time has already moved to now, so the rest is
            // dropped and not caught up later.
            RunOneFrame(timed ? std::min(elapsed, maxDelta) : std::min(elapsed, wakeDelta));
            // Asked again because the frame itself may have requested the end.
            if (system.QuitRequested()) break;
        } else if (expose) {
            // The window lost its picture but the scene did not change, so the last one is copied
            // again without stepping the engine.
            Present();
        }
        // Runs on turns without a frame as well, but not on a turn that one of the breaks above
        // has ended.
        if (options.onTurn && !options.onTurn(*this)) break;
    }
    Close();
    return 0;
}

int RunWindow(Engine& engine, DesktopSystem& system, WindowOptions options) {
    AppWindow window(engine, system, std::move(options));
    return window.Run();
}
