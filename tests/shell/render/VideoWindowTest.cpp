// A lesson video in the window on a private X server: libmpv's news wakes the loop, each
// picture reaches the window, and a paused video runs and draws nothing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "engine/Engine.h"
#include "engine/ui/VideoImage.h"
#include "platform/media/MpvVideoPlayer.h"
#include "platform/services/VideoPlayerComponent.h"
#include "platform/system/DesktopSystem.h"
#include "shell/window/AppWindow.h"
#include "shell/window/WindowWake.h"
#include "shell/window/XvfbServer.h"

namespace {

// Plays a lesson video from a local HTTP server in a window on a virtual display and compares the
// window's frame counters while it plays and while it is paused. The checkpoints are a list of
// steps that the onTurn hook tries in order, one a turn; a step that returns false is tried again
// on the next turn. The player's backend raises the wake, the pump takes it, and the last step
// quits the loop so that RunWindow returns and the counters can be judged.
TEST(VideoWindowOnXvfb, PicturesWakeTheLoopAndAPausedVideoDrawsNothing) {
    if (!XvfbServer::IsInstalled()) GTEST_SKIP() << "Xvfb is not installed (./run setup installs xvfb)";
    XvfbServer display;
    ASSERT_TRUE(display.Start()) << display.Error();

    httplib::Server files;
    files.set_mount_point("/", COLLEGE_LESSON_VIDEO_DIR);
    const int port = files.bind_to_any_port("127.0.0.1");
    // The port is bound before this thread starts, so its number is already known and only the
    // listening runs here.
    std::thread serving([&] { files.listen_after_bind(); });
    while (!files.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    MpvVideoPlayerSettings settings;
    settings.modulePath = COLLEGE_MEDIA_MODULE;
    MpvVideoPlayer backend(settings);
    WindowWake wake;
    backend.SetWake(wake.Callback());

    Engine engine;
    SceneObject& root = engine.GetScene().CreateObject("Video");
    root.Rect().Stretch();
    VideoPlayerComponent& player = root.AddComponent<VideoPlayerComponent>();
    player.SetBackend(&backend);
    SceneObject& pictureObject = engine.GetScene().CreateObject("Picture", &root);
    pictureObject.Rect().Stretch();
    player.picture = &pictureObject.AddComponent<VideoImage>();
    DesktopSystem system(nullptr, [] { return 0.0; });

    WindowOptions options;
    options.maxSeconds = 30;
    options.pump = [&wake] { return wake.Take(); };
    std::uint64_t playingFrom = 0, playingTo = 0, pausedFrom = 0, pausedTo = 0, runFrom = 0, runTo = 0;
    Uint32 stepStarted = 0;
    // Time counts from the end of the previous step; the unsigned subtraction stays right even if
    // the tick counter wraps.
    auto after = [&stepStarted](Uint32 ms) { return SDL_GetTicks() - stepStarted >= ms; };
    std::vector<std::function<bool(AppWindow&)>> steps = {
        [&](AppWindow&) {
            player.Play("http://127.0.0.1:" + std::to_string(port) + "/lesson-video-1.webm");
            return true;
        },
        [&](AppWindow& window) {
            // Counting starts once a picture is there, so loading time does not eat into the
            // measured second.
            if (!backend.Frame() || backend.Loading()) return false;
            playingFrom = window.FramesPresented();
            return true;
        },
        [&](AppWindow& window) {
            if (!after(1000)) return false;
            playingTo = window.FramesPresented();
            player.Pause();
            return true;
        },
        [&](AppWindow& window) {
            // A settling time, so that pictures already under way when Pause was called do not
            // count against the paused stretch.
            if (!after(300)) return false;
            pausedFrom = window.FramesPresented();
            runFrom = window.FramesRun();
            return true;
        },
        [&](AppWindow& window) {
            if (!after(700)) return false;
            pausedTo = window.FramesPresented();
            runTo = window.FramesRun();
            system.Quit();
            return true;
        },
    };
    std::size_t step = 0;
    options.onTurn = [&](AppWindow& window) {
        // The bound is tested first, as the hook may be called again after the last step.
        if (step < steps.size() && steps[step](window)) {
            ++step;
            stepStarted = SDL_GetTicks();
        }
        // Keeps the loop turning for the steps; a turn with no news runs no frame.
        SDL_Event tick{};
        tick.type = SDL_USEREVENT;
        SDL_PushEvent(&tick);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    };
    EXPECT_EQ(RunWindow(engine, system, options), 0);
    // Stopping the server lets the thread's listen call return. The join must come before the
    // ASSERT below, since leaving the test with a joinable thread would end the process.
    files.stop();
    serving.join();
    // With steps left undone some counters could still be zero, and the two equalities below would
    // pass for nothing.
    ASSERT_EQ(step, steps.size());
    // 30 pictures a second for a second: most of them reach the window by the player's wake-ups alone.
    EXPECT_GE(playingTo - playingFrom, 15u);
    EXPECT_EQ(pausedTo, pausedFrom) << "a paused video draws nothing";
    EXPECT_EQ(runTo, runFrom) << "a paused video runs no frame";
}

}  // namespace
