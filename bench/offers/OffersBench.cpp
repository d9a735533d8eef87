// The points screen against college-server on 127.0.0.1: from a tap on the points button
// (its release) to the balance shown (the profile request, its reply, SetUserPoints restarting the
// placements and the ad service), measured as wall time, next to the same profile
// request made with plain libcurl on a kept connection. Also SetUserPoints alone on the
// frame thread, given the reply the server sends.

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"

#include <chrono>
#include <optional>
#include <curl/curl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "bench/support/DemoCourseServer.h"
#include "app/offers/OffersScreenManager.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "platform/services/SimulatedOfferwall.h"
#include "server/CourseServer.h"
#include "shell/AppHost.h"
#include "shell/SimulatedServices.h"
#include "shell/config/AppConfigFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The app signed in on its home screen against an in-process server.
struct SignedInApp : DemoCourseServer {
    AppHost host;
    std::string authorization;  // the app's own "Bearer ..." header
    std::string profileUrl;
    std::unique_ptr<ScriptDriver> driver;
    std::ostringstream out, err;

    SignedInApp() : DemoCourseServer("offers") {
        if (!Started()) return;
        AppHostSettings app;
        app.config = appConfig;
        app.dataDir = AppDataDir();
        profileUrl = app.config.baseApiPath + "/api/profile";
        app.requestObserver = [this](const HttpRequest& r) {
            if (r.url != profileUrl) return;
            for (const auto& [name, value] : r.headers)
                if (name == "Authorization") authorization = value;
        };
        if (!host.Start(app, &error)) return;
        // Placements stay loading, so none opens over the screens.
        host.Services().Offerwall().SetContentOutcome("*", SimulatedOutcome::hold);
        driver = std::make_unique<ScriptDriver>(host.GetEngine(), host.MakeScriptHooks(), ScriptDriverSettings{}, out, err);
        if (!driver->WaitIdle(30, &error)) return;
        if (host.CurrentScreenName() != "Home") error = "not signed in on the home screen";
    }
    ~SignedInApp() { driver.reset(); }
    bool Ready() const { return server && driver && error.empty(); }

    bool Tap(const std::string& name) {
        ScriptCommand command;
        command.op = ScriptOp::tap;
        command.target.name = name;
        command.source = "tap " + name;
        return driver->Execute(command);
    }
    Text* Points() {
        SceneObject* o = host.GetScene().Find("OffersPoints", true);
        return o ? o->GetComponentInChildren<Text>(true) : nullptr;
    }
};

SignedInApp& TheApp() {
    static SignedInApp app;
    return app;
}

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The tap's ratio to the plain profile request, for the summary line; none until measured.
std::optional<double> tapRatio;

void BM_TapToPointsFilled(benchmark::State& state) {
    SignedInApp& app = TheApp();
    if (!app.Ready()) {
        state.SkipWithError(("the app did not sign in: " + app.error).c_str());
        return;
    }
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: " + app.authorization).c_str());
    double appTotal = 0, curlTotal = 0, tapTotal = 0, waitTotal = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.Tap("HomeButton");
        app.driver->WaitIdle(10, nullptr);
        Text* points = app.Points();
        points->SetText("");
        // The finger goes down on the button; the tap is its release.
        Engine& engine = app.host.GetEngine();
        engine.UpdateLayout();
        const Vec2 at = app.host.GetScene().Find("OffersButton", true)->Rect().WorldRect().Center();
        engine.QueuePointerDown(at);
        app.driver->Frame();
        state.ResumeTiming();

        auto start = Clock::now();
        engine.QueuePointerUp(at);
        app.driver->Frame();
        tapTotal += Since(start);
        while (points->GetText().empty() && Since(start) < 10) {
            if (app.host.RequestsInFlight() > 0) {
                auto waitStart = Clock::now();
                app.host.WaitForNetwork(std::chrono::milliseconds(5));
                waitTotal += Since(waitStart);
            }
            app.driver->Frame();
            ++frames;
        }
        const double appSeconds = Since(start);

        state.PauseTiming();
        std::string body;
        curl_easy_setopt(easy, CURLOPT_URL, app.profileUrl.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Keep);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        auto curlStart = Clock::now();
        const bool ok = curl_easy_perform(easy) == CURLE_OK;
        const double curlSeconds = Since(curlStart);
        state.ResumeTiming();
        if (!ok || body.find("\"points\"") == std::string::npos || points->GetText() != "150") {
            state.SkipWithError("the profile did not load");
            break;
        }
        appTotal += appSeconds;
        curlTotal += curlSeconds;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = appTotal / n * 1000;
    state.counters["curl_ms"] = curlTotal / n * 1000;
    state.counters["ratio"] = curlTotal > 0 ? appTotal / curlTotal : 0;
    if (curlTotal > 0) tapRatio = appTotal / curlTotal;
    // Where the app's time goes: the tap's frame (the request sent), waiting for the
    // HTTP worker's reply, the frames after it (SetUserPoints among them).
    state.counters["tap_frame_ms"] = tapTotal / n * 1000;
    state.counters["net_wait_ms"] = waitTotal / n * 1000;
    state.counters["frames_after"] = frames / n;
}

// SetUserPoints on the frame thread: reading the reply, the label, the placements made
// again and the ad service started again (the simulated services trace nowhere here).
void BM_SetUserPoints(benchmark::State& state) {
    SignedInApp& app = TheApp();
    if (!app.Ready()) {
        state.SkipWithError(("the app did not sign in: " + app.error).c_str());
        return;
    }
    HttpRequest request;
    request.method = "GET";
    request.url = app.profileUrl;
    HttpResponse response;
    response.status = 200;
    response.body = R"({"uid":"1","name":"أحمد حسن","email":"ahmed.hassan@example.com","mobile":"+201001234567",)"
                    R"("avatar":"http://127.0.0.1/media/avatars/1.png","points":150})";
    OffersScreenManager& offers = OffersScreenManager::Instance();
    for (auto _ : state) {
        offers.SetUserPoints(&request, &response);
        state.PauseTiming();
        app.host.Services().Pump();  // the events the run queued, as the next frame would
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_TapToPointsFilled)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(200))->UseRealTime();
BENCHMARK(BM_SetUserPoints)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const int status = RunBenchmarks(argc, argv);
    if (tapRatio) PrintFigure("offers_tap_to_points", *tapRatio, "-");
    return status;
}
