// The per-frame cost of idle colour blends: a scene of drawables with 1,000
// InterpolateColor receivers whose ratio does not change, against the same scene with
// none. The goal is at most 5 ns per idle receiver.

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"

#include <vector>

#include "app/widgets/InterpolateColor.h"
#include "engine/Engine.h"
#include "engine/ui/Image.h"
#include "platform/system/Log.h"

namespace {

constexpr int drawables = 1000;

// `receivers` of the drawables get a receiver; the rest stay plain.
void BuildScene(Engine& engine, int receivers) {
    engine.GetScene().Load([&](Scene& scene) {
        SceneObject& root = scene.CreateObject("Screen");
        for (int i = 0; i < drawables; ++i) {
            SceneObject& o = scene.CreateObject("Item", &root);
            o.Rect().SetFrame(0, static_cast<float>(i), 10, 1);
            o.AddComponent<Image>();
            if (i < receivers) {
                auto& r = o.AddComponent<InterpolateColor>();
                r.ratio = 0.5f;
                r.colorA = {0, 0, 0, 1};
                r.colorB = {1, 0.5f, 0, 1};
            }
        }
    });
    // First frames: start steps and the one blend each receiver does.
    engine.RunFrame(1.0 / 60);
    engine.RunFrame(1.0 / 60);
}

void BM_FrameWithIdleReceivers(benchmark::State& state) {
    SetLogSink([](LogLevel, std::string_view) {});
    const int receivers = static_cast<int>(state.range(0));
    Engine engine;
    BuildScene(engine, receivers);
    const auto changes = engine.GetScene().ChangeCount();
    for (auto _ : state) engine.RunFrame(1.0 / 60);
    if (engine.GetScene().ChangeCount() != changes) state.SkipWithError("an idle receiver changed the scene");
    state.counters["receivers"] = receivers;
    state.counters["updatables"] = static_cast<double>(engine.GetScene().UpdatableCount());
    SetLogSink(nullptr);
}
BENCHMARK(BM_FrameWithIdleReceivers)->Arg(0)->Arg(drawables);

// The blend step alone, without the engine's per-frame dispatch around it: what the
// receivers themselves cost when idle.
void BM_IdleBlendStepOnly(benchmark::State& state) {
    SetLogSink([](LogLevel, std::string_view) {});
    Engine engine;
    BuildScene(engine, drawables);
    std::vector<InterpolateColor*> receivers = engine.GetScene().FindObjectsOfType<InterpolateColor>();
    for (auto _ : state) {
        for (InterpolateColor* r : receivers) r->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(receivers.size()));
    SetLogSink(nullptr);
}
BENCHMARK(BM_IdleBlendStepOnly);

}  // namespace

COLLEGE_BENCHMARK_MAIN();
