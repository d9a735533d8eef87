#pragma once
// The app in a desktop window: SDL2 for the window and input, SceneRenderer for the
// pictures. Portrait at 360 × 640 logical units times the scale, landscape while the
// system is turned (a lesson video plays).
//
// The loop draws on demand and sleeps in SDL's event wait when nothing can change:
// it runs frames at 60 Hz only while the last frame changed the scene, requests are in
// flight, routines wait on time or the toast fades; otherwise it waits for input with
// no timeout, so an idle app uses no CPU.

#include <cstdint>
#include <memory>

#include "engine/Math.h"
#include "shell/window/WindowInput.h"
#include "shell/window/WindowOptions.h"

class Engine;
class DesktopSystem;
class SceneRenderer;
struct SDL_Window;

class AppWindow {
public:
    AppWindow(Engine& engine, DesktopSystem& system, WindowOptions options);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Opens the window and runs until it is closed or the app quits. 0 on a normal
    // end; 1 (after a log line) when no window or no Arabic font is available.
    int Run();

    Engine& GetEngine() { return engine; }
    SceneRenderer* Renderer() { return renderer.get(); }
    SDL_Window* Handle() { return window; }
    WindowInput& Input() { return input; }
    Vec2 LogicalSize() const { return logical; }
    // Pixels per logical unit (smaller than asked when the display is small).
    float Scale() const { return options.scale; }
    bool IsLandscape() const { return landscape; }
    std::uint64_t FramesRun() const { return framesRun; }
    std::uint64_t FramesPresented() const { return framesPresented; }

private:
    bool Open();
    void Close();
    void RunOneFrame(double delta);
    void FollowOrientation();
    void FollowTextFocus();
    void Present();
    // Seconds until the next frame is due; negative: none is (wait for input).
    double NextFrameIn() const;

    Engine& engine;
    DesktopSystem& system;
    WindowOptions options;
    WindowInput input;
    std::unique_ptr<SceneRenderer> renderer;
    SDL_Window* window = nullptr;
    Vec2 logical;
    bool landscape = false;
    bool textInputOn = false;
    bool lastFrameChanged = true;
    std::uint64_t framesRun = 0;
    std::uint64_t framesPresented = 0;
};

// Runs the app in a window (`college --window`). See AppWindow.
int RunWindow(Engine& engine, DesktopSystem& system, WindowOptions options = {});
