// Frame costs of the renderer and the idle cost of the window.
//
//   BM_HomeFullFrame   full redraw of the app's filled home screen at 720 × 1280, p50/p95
//                      over 200 frames, as ratios to an empty clear of the same surface
//   BM_HomeColdFrame   the same with empty text and picture caches (the first frame)
//   BM_UnchangedRedraw asking for a frame when nothing changed (draws nothing)
//   BM_IdleFrame       one engine frame of the filled home when nothing changes, without a
//                      text measure (as before larger text) and with one at 1.0 and 2.0
//   BM_LayoutPass      one layout pass after a change, the same three ways: labels measured
//                      by the renderer's Pango layouts to grow where text grows
//   BM_WindowIdle      CPU time of the process while the window sits idle for 10 s
//                      (on a private Xvfb display when one can be started)
//   BM_IdleFrameWithAccessibilityBridge
//                      a frame in which nothing changes, without and with the accessibility
//                      bridge on a private session bus that no screen reader listens to
//   BM_AccessibleTreeRefreshOfFilledHome
//                      bringing the screen reader's objects up to date with the filled home
#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/SemanticTree.h"
#ifdef RENDER_BENCH_APP_SCENE
#include "app/core/AppServices.h"
#include "app/core/UIManager.h"
#include "app/scene/AppScene.h"
#include "app/scene/SharedState.h"
#include "tests/support/MemorySettingsStore.h"
#include "tests/support/RecordingSystem.h"
#include "platform/http/HttpClient.h"
#include "platform/system/Trace.h"
#endif
#include "platform/system/DesktopSystem.h"
#include "platform/system/Log.h"
#include "shell/accessibility/AccessibilityBridge.h"
#include "shell/accessibility/PrivateSessionBus.h"
#include "shell/render/PangoTextMeasure.h"
#include "shell/render/PreviewScene.h"
#include "shell/render/SceneRenderer.h"
#include "shell/window/AppWindow.h"
#include "shell/window/XvfbServer.h"

namespace {
using WallClock = std::chrono::steady_clock;

double Ms(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t i = static_cast<std::size_t>(p * (values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

#ifdef RENDER_BENCH_APP_SCENE
// The app's own scene, signed in, on the home screen with its three lists filled. Its
// services are the test fakes: nothing here talks to a server.
// Requests go nowhere and are never answered: the frame cost is what is measured.
class SilentHttpClient final : public IHttpClient {
public:
    struct Handle final : HttpRequestHandle {
        void Cancel() override {}
    };
    std::shared_ptr<HttpRequestHandle> Send(HttpRequest, HttpCompletion) override { return std::make_shared<Handle>(); }
    void DeliverCompletions() override {}
    std::size_t InFlight() const override { return 0; }
};

struct AppHome {
    SilentHttpClient http;
    MemorySettingsStore settings;
    RecordingSystem system;
    NullTrace trace;
};

void BuildFilledHome(Engine& engine) {
    static AppHome fakes;  // outlives every engine of the run
    BuildAppScene(engine.GetScene(), [](AppServices& s) {
        s.http = &fakes.http;
        s.settings = &fakes.settings;
        s.system = &fakes.system;
        s.trace = &fakes.trace;
        s.config.baseApiPath = "https://college.test";
    });
    engine.RunFrame(1.0 / 60);
    auto* shared = engine.GetScene().FindObjectOfType<SharedState>(true);
    shared->userAuthenticated.BoolVar(true);
    shared->userData.WatsAppNumber(std::string("+201234567890"));
    UIManager::Instance().GoToScreen("Home");
    engine.RunFrame(1.0 / 60);
    PreviewScene::FillAppHomeLists(engine.GetScene(), 6);
    UIManager::Instance().DisableLoader();
    engine.RunFrame(1.0 / 60);
}
#else
void BuildFilledHome(Engine& engine) {
    PreviewScene::BuildHome(engine.GetScene(), 8);
    engine.RunFrame(1.0 / 60);
}
#endif

std::unique_ptr<SceneRenderer> MakeRenderer(benchmark::State& state) {
    std::string error;
    auto renderer = SceneRenderer::Create(720, 1280, 2, &error);
    if (!renderer) state.SkipWithError(error.c_str());
    return renderer;
}

void Report(benchmark::State& state, const std::vector<double>& frames, const std::vector<double>& clears) {
    double p50 = Percentile(frames, 0.5), p95 = Percentile(frames, 0.95), clear = Percentile(clears, 0.5);
    state.counters["p50_ms"] = p50;
    state.counters["p95_ms"] = p95;
    state.counters["clear_p50_ms"] = clear;
    state.counters["p50_x_clear"] = clear > 0 ? p50 / clear : 0;
    state.counters["p95_x_clear"] = clear > 0 ? p95 / clear : 0;
}

void BM_HomeFullFrame(benchmark::State& state) {
    Engine engine;
    BuildFilledHome(engine);
    auto renderer = MakeRenderer(state);
    if (!renderer) return;
    renderer->Render(engine.GetScene());
    std::vector<double> frames, clears;
    for (auto _ : state) {
        auto t0 = WallClock::now();
        renderer->Clear();
        auto t1 = WallClock::now();
        renderer->Render(engine.GetScene());
        auto t2 = WallClock::now();
        clears.push_back(Ms(t1 - t0));
        frames.push_back(Ms(t2 - t1));
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    Report(state, frames, clears);
}
BENCHMARK(BM_HomeFullFrame)->Iterations(BenchIterations(200))->UseManualTime()->Unit(benchmark::kMillisecond);

// What a screen reader's walk of the filled home screen costs: the tree of roles, labels
// and states, built on demand (an idle frame builds nothing).
void BM_SemanticTreeOfFilledHome(benchmark::State& state) {
    Engine engine;
    BuildFilledHome(engine);
    std::size_t nodes = 0;
    for (auto _ : state) {
        std::vector<SemanticNode> tree = BuildSemanticTree(engine.GetScene());
        benchmark::DoNotOptimize(tree);
        std::size_t n = 0;
        std::vector<const std::vector<SemanticNode>*> stack{&tree};
        while (!stack.empty()) {
            const auto* level = stack.back();
            stack.pop_back();
            for (const SemanticNode& node : *level) {
                ++n;
                stack.push_back(&node.children);
            }
        }
        nodes = n;
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_SemanticTreeOfFilledHome)->Unit(benchmark::kMicrosecond);

// Tab through the filled home screen: the reading order is worked out on each key.
void BM_TabOrderOfFilledHome(benchmark::State& state) {
    Engine engine;
    BuildFilledHome(engine);
    for (auto _ : state) benchmark::DoNotOptimize(engine.Keyboard().Targets());
}
BENCHMARK(BM_TabOrderOfFilledHome)->Unit(benchmark::kMicrosecond);

void BM_HomeColdFrame(benchmark::State& state) {
    Engine engine;
    BuildFilledHome(engine);
    std::vector<double> frames, clears;
    for (auto _ : state) {
        state.PauseTiming();
        auto renderer = MakeRenderer(state);
        if (!renderer) return;
        state.ResumeTiming();
        auto t0 = WallClock::now();
        renderer->Clear();
        auto t1 = WallClock::now();
        renderer->Render(engine.GetScene());
        auto t2 = WallClock::now();
        clears.push_back(Ms(t1 - t0));
        frames.push_back(Ms(t2 - t1));
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    Report(state, frames, clears);
}
BENCHMARK(BM_HomeColdFrame)->Iterations(BenchIterations(50))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UnchangedRedraw(benchmark::State& state) {
    Engine engine;
    BuildFilledHome(engine);
    auto renderer = MakeRenderer(state);
    if (!renderer) return;
    renderer->Render(engine.GetScene());
    std::uint64_t drawnBefore = renderer->FramesDrawn();
    std::vector<double> asks, clears;
    for (auto _ : state) {
        auto t0 = WallClock::now();
        renderer->Clear();
        auto t1 = WallClock::now();
        bool drew = renderer->RenderIfChanged(engine.GetScene());
        auto t2 = WallClock::now();
        benchmark::DoNotOptimize(drew);
        clears.push_back(Ms(t1 - t0));
        asks.push_back(Ms(t2 - t1));
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    Report(state, asks, clears);
    state.counters["frames_drawn"] = static_cast<double>(renderer->FramesDrawn() - drawnBefore);
}
BENCHMARK(BM_UnchangedRedraw)->Iterations(BenchIterations(200))->UseManualTime()->Unit(benchmark::kMicrosecond);

// The frame a waiting routine runs while nothing changes: the engine's frame and the
// renderer's unchanged check, then (the second measure) the bridge's turn: its tree
// follows the scene and the bus is pumped. Both alternate in one loop to share the noise.
void BM_IdleFrameWithAccessibilityBridge(benchmark::State& state) {
    // One private bus for the whole run, ended with the program.
    static std::string busError;
    static std::unique_ptr<PrivateSessionBus> bus = [] {
        auto b = std::make_unique<PrivateSessionBus>();
        std::string missing;
        if (!PrivateSessionBus::IsInstalled(&missing))
            busError = missing;
        else if (!b->Start())
            busError = b->Error();
        return b;
    }();
    if (!busError.empty()) {
        state.SkipWithError(busError.c_str());
        return;
    }
    Engine engine;
    BuildFilledHome(engine);
    auto renderer = MakeRenderer(state);
    if (!renderer) return;
    renderer->Render(engine.GetScene());
    AccessibilityOptions options;
    options.wake = [] {};
    auto bridge = AccessibilityBridge::Start(engine, options);
    if (!bridge) {
        state.SkipWithError("the accessibility bus did not start");
        return;
    }
    for (int i = 0; i < 50; ++i) {  // registration with the bus settles
        bridge->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<double> plain, bridged;
    for (auto _ : state) {
        auto t0 = WallClock::now();
        engine.RunFrame(1.0 / 60);
        renderer->RenderIfChanged(engine.GetScene());
        auto t1 = WallClock::now();
        engine.RunFrame(1.0 / 60);
        renderer->RenderIfChanged(engine.GetScene());
        bridge->Update();
        auto t2 = WallClock::now();
        plain.push_back(Ms(t1 - t0) * 1000);
        bridged.push_back(Ms(t2 - t1) * 1000);
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    double p = Percentile(plain, 0.5), b = Percentile(bridged, 0.5);
    state.counters["plain_p50_us"] = p;
    state.counters["bridge_p50_us"] = b;
    state.counters["bridge_x_plain"] = p > 0 ? b / p : 0;
    state.counters["tree_built"] = bridge->Tree().Built() ? 1 : 0;
}
BENCHMARK(BM_IdleFrameWithAccessibilityBridge)->Iterations(BenchIterations(2000))->UseManualTime()->Unit(benchmark::kMicrosecond);

// A refresh after a frame that changed the scene but not what a screen reader hears: the
// semantic tree built and compared with the objects already there.
void BM_AccessibleTreeRefreshOfFilledHome(benchmark::State& state) {
    Engine engine;
    BuildFilledHome(engine);
    AccessibleTree tree(engine, "College", [] { return AccessibleTree::Geometry{}; });
    tree.Refresh();
    for (auto _ : state) tree.Refresh();
    std::size_t objects = 0;
    std::vector<AtkObject*> stack{tree.Window()};
    while (!stack.empty()) {
        AtkObject* o = stack.back();
        stack.pop_back();
        ++objects;
        for (gint i = 0, n = atk_object_get_n_accessible_children(o); i < n; ++i) {
            AtkObject* child = atk_object_ref_accessible_child(o, i);
            stack.push_back(child);
            g_object_unref(child);
        }
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_AccessibleTreeRefreshOfFilledHome)->Unit(benchmark::kMicrosecond);

// 0: no text measure; 10: measured at 1.0; 20: measured at 2.0.
struct MeasuredHome {
    Engine engine;
    std::unique_ptr<PangoTextMeasure> measure;
    explicit MeasuredHome(benchmark::State& state) {
        if (state.range(0) > 0) {
            measure = PangoTextMeasure::Create(2);
            if (!measure) state.SkipWithError("no Arabic font");
            engine.SetFontScale(static_cast<float>(state.range(0)) / 10);
            engine.SetTextMeasure(measure.get());
        }
        BuildFilledHome(engine);
        engine.UpdateLayout();
    }
};

void BM_IdleFrame(benchmark::State& state) {
    MeasuredHome home(state);
    for (auto _ : state) home.engine.RunFrame(1.0 / 60);
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_LayoutPass(benchmark::State& state) {
    MeasuredHome home(state);
    for (auto _ : state) {
        home.engine.GetScene().MarkChanged();
        home.engine.UpdateLayout();
    }
}
BENCHMARK(BM_LayoutPass)->Arg(0)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void BM_WindowIdle(benchmark::State& state) {
    XvfbServer server;
    if (XvfbServer::IsInstalled()) {
        if (!server.Start()) {
            state.SkipWithError(server.Error().c_str());
            return;
        }
    } else if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display and no Xvfb");
        return;
    }
    const double idleSeconds = BenchSize(10.0, 0.5);
    double cpu = 0, wall = 0;
    std::uint64_t framesIdle = 0;
    for (auto _ : state) {
        Engine engine;
        BuildFilledHome(engine);
        DesktopSystem system(nullptr);
        WindowOptions options;
        // The idle span starts at the last turn of the loop that ran a frame.
        double cpuAtLastTurn = 0;
        std::uint64_t framesAtLastTurn = ~0ull;
        WallClock::time_point lastTurn = WallClock::now();
        options.maxSeconds = idleSeconds + 1;
        options.onTurn = [&](AppWindow& window) {
            if (window.FramesRun() != framesAtLastTurn) {
                cpuAtLastTurn = ProcessCpuSeconds();
                framesAtLastTurn = window.FramesRun();
                lastTurn = WallClock::now();
            }
            return true;
        };
        std::uint64_t framesAtEnd = 0;
        AppWindow window(engine, system, options);
        window.Run();
        framesAtEnd = window.FramesRun();
        cpu = ProcessCpuSeconds() - cpuAtLastTurn;
        wall = std::chrono::duration<double>(WallClock::now() - lastTurn).count();
        framesIdle = framesAtEnd - framesAtLastTurn;
    }
    state.counters["idle_wall_s"] = wall;
    state.counters["idle_cpu_ms"] = cpu * 1000;
    state.counters["idle_cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
    state.counters["frames_while_idle"] = static_cast<double>(framesIdle);
}
BENCHMARK(BM_WindowIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
}

int main(int argc, char** argv) {
    // The scene's start-up complaints (no geolocation host, no providers) are expected here.
    SetLogSink([](LogLevel, std::string_view) {});
    return RunBenchmarks(argc, argv);
}
