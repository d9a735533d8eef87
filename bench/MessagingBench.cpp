// OnDynamicLink on hostile deep links: a 1 MiB query of 100,000 pairs, half of them "iby"
// (whose 50,000 values are joined and then refused as a referrer), against a 1 KiB query of
// the same make. Per-byte times should match (parsing and joining are linear); one find
// pass over the same text is the floor to compare with.

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"

#include <map>
#include <string>

#include "app/core/AppServices.h"
#include "app/messaging/AppManager.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "platform/services/SimulatedDynamicLinks.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Log.h"

namespace {

class MemoryStore final : public ISettingsStore {
public:
    bool HasKey(const std::string& key) const override { return values.count(key) != 0; }
    std::string GetString(const std::string& key, const std::string& fallback) const override {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    bool SetString(const std::string& key, const std::string& value) override {
        values[key] = value;
        return true;
    }

private:
    std::map<std::string, std::string> values;
};

// "?iby=00000&xyz=00001&..." of exactly `bytes` bytes in `pairs` pairs; values grow by one
// digit in the first pairs until the size is met.
std::string HostileQuery(std::size_t bytes, std::size_t pairs) {
    const std::size_t base = 5;
    // Each pair is a name of 3, "=", the value and "&" (none after the last, "?" before the first).
    const std::size_t wider = bytes - pairs * (base + 5);
    std::string query = "?";
    query.reserve(bytes);
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t width = base + (i < wider ? 1 : 0);
        std::string digits = std::to_string(i % 100000);
        digits.insert(0, width > digits.size() ? width - digits.size() : 0, '0');
        query += (i % 2 == 0 ? "iby=" : "xyz=") + digits.substr(digits.size() - width);
        if (i + 1 < pairs) query += '&';
    }
    return query;
}

struct LinkScene {
    LinkScene() {
        SetLogSink([](LogLevel, std::string_view) {});
        Scene& scene = engine.GetScene();
        scene.CreateObject("Services").AddComponent<AppServices>().settings = &store;
        app = &scene.CreateObject("AppManager").AddComponent<AppManager>();
    }
    ~LinkScene() { SetLogSink({}); }

    Engine engine;
    MemoryStore store;
    SimulatedDynamicLinks sender{"invite.test", nullptr};
    AppManager* app = nullptr;
};

std::string Address(std::size_t bytes, std::size_t pairs) { return "http://college.test" + HostileQuery(bytes, pairs); }

void BM_OnDynamicLink(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const std::size_t pairs = bytes == 1 << 20 ? 100000 : bytes / 10;
    LinkScene scene;
    const ReceivedDynamicLink link{Address(bytes, pairs)};
    for (auto _ : state) scene.app->OnDynamicLink(scene.sender, link);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * link.url->size()));
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["per_byte"] = benchmark::Counter(static_cast<double>(link.url->size()),
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OnDynamicLink)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The floor: one pass of find over the same text for a byte it does not hold.
void BM_FindPass(benchmark::State& state) {
    const std::string address = Address(1 << 20, 100000);
    for (auto _ : state) benchmark::DoNotOptimize(address.find('#'));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * address.size()));
    state.counters["per_byte"] = benchmark::Counter(static_cast<double>(address.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FindPass)->Unit(benchmark::kMicrosecond);

}  // namespace

COLLEGE_BENCHMARK_MAIN();
