// Lesson videos, each figure a ratio measured in this one run:
//   video_first_frame: Play to the first picture drawn, against libmpv itself with null
//     video and audio outputs (what `mpv --vo=null --ao=null` runs) opening the same file
//     from the same loopback server, both with the library already loaded; goal 1.2x.
//   video_frame_640x360, video_frame_1280x720: frame-thread time per new picture while
//     playing (the player's news, taking its newest picture, the scene drawn at 1280x720),
//     against the 2 ms goal; 1.00x is the goal. The software render itself runs on the
//     media module's render thread, at the size the picture is shown, and is not counted:
//     the frame thread never waits for it (the line above each figure splits the time).
//   video_paused_vs_idle: frame-thread time of a frame with a paused video against one with
//     none (and the redraws while paused, which should be none); goal 1.05x.
//   video_start_login, video_start_libraries: college to the login screen with the real
//     player against the simulated one, and the libraries mapped there; goal 1.05x and 1.00x.
// Usage: video_bench [runs]   (default 7, 1 with COLLEGE_BENCH_SMOKE=1)

#include "bench/support/BenchSmoke.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <mpv/client.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/VideoImage.h"
#include "platform/media/MpvVideoPlayer.h"
#include "shell/render/SceneRenderer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
void Report(const char* name, double ratio, double limit) { std::printf("%s: %.2fx %.2f\n", name, ratio, limit); }

MpvVideoPlayerSettings PlayerSettings() {
    MpvVideoPlayerSettings settings;
    settings.modulePath = COLLEGE_MEDIA_MODULE;
    return settings;
}

// Our player: Play to the first picture.
double OurFirstFrame(const std::string& address) {
    MpvVideoPlayer player(PlayerSettings());
    const auto start = Clock::now();
    player.Play(address);
    while (!player.Frame() && player.State() == VideoPlayerState::playing && Ms(Clock::now() - start) < 15000) {
        player.Refresh();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Ms(Clock::now() - start);
}

// libmpv on its own, null outputs: loadfile to the first picture shown.
double LibmpvFirstFrame(const std::string& address) {
    const auto start = Clock::now();
    mpv_handle* mpv = mpv_create();
    mpv_set_option_string(mpv, "vo", "null");
    mpv_set_option_string(mpv, "ao", "null");
    mpv_set_option_string(mpv, "terminal", "no");
    mpv_initialize(mpv);
    const char* command[] = {"loadfile", address.c_str(), nullptr};
    mpv_command_async(mpv, 0, command);
    while (Ms(Clock::now() - start) < 15000) {
        mpv_event* event = mpv_wait_event(mpv, 1);
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART || event->event_id == MPV_EVENT_END_FILE) break;
    }
    const double took = Ms(Clock::now() - start);
    mpv_terminate_destroy(mpv);
    return took;
}

struct FrameCost {
    double perPicture = 0;   // ms of frame-thread time per new picture
    double pausedFrame = 0;  // ms per frame while paused
    double idleFrame = 0;    // ms per frame with no video
    std::uint64_t pausedRedraws = 0;
    double playerPart = 0, drawPart = 0;  // ms over the whole run
};

// Seconds of playing each picture size is measured over (shorter in a smoke run).
double playingSeconds = 3;

FrameCost MeasureFrames(const std::string& address) {
    FrameCost cost;
    std::string error;
    auto renderer = SceneRenderer::Create(1280, 720, 2, &error);
    if (!renderer) {
        std::fprintf(stderr, "video_bench: %s\n", error.c_str());
        return cost;
    }
    Scene scene;
    scene.SetScreenSize({640, 360});
    SceneObject& root = scene.CreateObject("Video");
    root.Rect().Stretch();
    VideoImage& picture = root.AddComponent<VideoImage>();
    MpvVideoPlayer player(PlayerSettings());
    // One frame as the loop runs it, untimed (for the quiet frames, timed as a whole).
    // As the container does: the size the picture was shown at goes to the player first.
    auto quiet = [&] {
        player.SetShownSize(picture.ShownWidth(), picture.ShownHeight());
        player.Refresh();
        picture.SetFrame(player.Frame());
        renderer->RenderIfChanged(scene);
    };
    auto frame = [&] {
        const auto t0 = Clock::now();
        player.SetShownSize(picture.ShownWidth(), picture.ShownHeight());
        player.Refresh();
        picture.SetFrame(player.Frame());
        const auto t1 = Clock::now();
        renderer->RenderIfChanged(scene);
        const auto t2 = Clock::now();
        cost.playerPart += Ms(t1 - t0);
        cost.drawPart += Ms(t2 - t1);
        return Ms(t2 - t0);
    };
    // Idle: the same frame with nothing playing (after the first, which draws the screen).
    for (int i = 0; i < 10; ++i) frame();
    constexpr int quietFrames = 20000;
    auto idleStart = Clock::now();
    for (int i = 0; i < quietFrames; ++i) quiet();
    cost.idleFrame = Ms(Clock::now() - idleStart) / quietFrames;

    player.Play(address);
    for (auto start = Clock::now(); !player.Frame() && Ms(Clock::now() - start) < 15000;) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double busy = 0;
    int pictures = 0;
    std::uint64_t serial = player.Frame() ? player.Frame()->serial : 0;
    for (auto start = Clock::now(); Ms(Clock::now() - start) < playingSeconds * 1000;) {
        const double took = frame();
        const std::uint64_t now = player.Frame() ? player.Frame()->serial : 0;
        if (now != serial) {
            busy += took;
            ++pictures;
            serial = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    cost.perPicture = pictures ? busy / pictures : 0;
    std::printf("  %s: %d pictures, player %.2f ms, drawing %.2f ms per picture\n", address.c_str(), pictures,
                pictures ? cost.playerPart / pictures : 0, pictures ? cost.drawPart / pictures : 0);

    player.Pause();
    for (int i = 0; i < 100; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::uint64_t drawn = renderer->FramesDrawn();
    auto pausedStart = Clock::now();
    for (int i = 0; i < quietFrames; ++i) quiet();
    cost.pausedFrame = Ms(Clock::now() - pausedStart) / quietFrames;
    cost.pausedRedraws = renderer->FramesDrawn() - drawn;
    return cost;
}

// college headless to the login screen: milliseconds, and the libraries mapped there.
struct StartRun {
    double ms = 0;
    std::size_t libraries = 0;
};
StartRun StartToLogin(const fs::path& work, const std::string& player, int n) {
    const fs::path script = work / ("login-" + player + ".script"), out = work / ("login-" + player + "-" + std::to_string(n) + ".out");
    std::ofstream(script) << "expect-screen Login\necho AT-LOGIN\nsleep 0.3\n";
    const std::string data = (work / ("data-" + player + "-" + std::to_string(n))).string();
    const auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* file = std::fopen(out.c_str(), "w");
        dup2(fileno(file), 1);
        FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 2);
        const std::string config = std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json", set = "videoPlayer=" + player;
        execl(COLLEGE_BINARY, COLLEGE_BINARY, "--headless", "--config", config.c_str(), "--server", "http://127.0.0.1:9",
              "--data-dir", data.c_str(), "--set", set.c_str(), "--set", "offerwallConnectAtStart=false", "--script",
              script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    StartRun run;
    while (Ms(Clock::now() - start) < 20000) {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("AT-LOGIN") != std::string::npos) {
            run.ms = Ms(Clock::now() - start);
            std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
            std::set<std::string> libraries;
            for (std::string line; std::getline(maps, line);) {
                const std::size_t slash = line.find('/');
                if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) libraries.insert(line.substr(slash));
            }
            run.libraries = libraries.size();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    // A smoke run (ctest's bench-smoke) checks the benchmark works: one run, short.
    const bool smoke = BenchSmoke();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : smoke ? 1 : 7;
    if (smoke) playingSeconds = 1;
    const fs::path work = fs::temp_directory_path() / ("college-video-bench-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy_file(fs::path(COLLEGE_LESSON_VIDEO_DIR) / "lesson-video-1.webm", work / "v360.webm");
    const std::string make720 = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=6 "
                                "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1500k -row-mt 1 '" + (work / "v720.webm").string() + "'";
    if (std::system(make720.c_str()) != 0) {
        std::fprintf(stderr, "video_bench: ffmpeg could not make the 1280x720 video\n");
        return 1;
    }
    // One loopback server for both players; it answers Range as the demo server does.
    httplib::Server server;
    server.set_mount_point("/", work.string());
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    // Warm: the module and libmpv are loaded once before anything is counted.
    OurFirstFrame(base + "v360.webm");
    LibmpvFirstFrame(base + "v360.webm");
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        const double ours = OurFirstFrame(base + "v360.webm");
        const double theirs = LibmpvFirstFrame(base + "v360.webm");
        if (theirs > 0) ratios.push_back(ours / theirs);
    }
    Report("video_first_frame", Median(ratios), 1.2);

    const FrameCost small = MeasureFrames(base + "v360.webm");
    const FrameCost large = MeasureFrames(base + "v720.webm");
    Report("video_frame_640x360", small.perPicture / 2.0, 1.0);
    Report("video_frame_1280x720", large.perPicture / 2.0, 1.0);
    Report("video_paused_vs_idle", small.idleFrame > 0 ? small.pausedFrame / small.idleFrame : 0, 1.05);
    std::printf("video_paused_redraws: %llu in 20000 frames (%.5f ms a paused frame, %.5f ms an idle one)\n",
                static_cast<unsigned long long>(small.pausedRedraws), small.pausedFrame, small.idleFrame);

    std::vector<double> startRatios, libraryRatios;
    StartToLogin(work, "mpv", -1);
    for (int i = 0; i < runs; ++i) {
        const StartRun real = StartToLogin(work, "mpv", i), simulated = StartToLogin(work, "simulated", i);
        if (real.ms > 0 && simulated.ms > 0) startRatios.push_back(real.ms / simulated.ms);
        if (real.libraries > 0 && simulated.libraries > 0) libraryRatios.push_back(double(real.libraries) / simulated.libraries);
    }
    Report("video_start_login", Median(startRatios), 1.05);
    Report("video_start_libraries", Median(libraryRatios), 1.0);

    server.stop();
    serving.join();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    // A figure that could not be measured fails the run.
    const bool measured = !ratios.empty() && small.perPicture > 0 && large.perPicture > 0 && !startRatios.empty() &&
                          !libraryRatios.empty();
    if (!measured) std::fprintf(stderr, "video_bench: some figures could not be measured\n");
    return measured ? 0 : 1;
}
