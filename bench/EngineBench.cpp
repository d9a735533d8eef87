// The cost of an idle frame with the app's sixteen managers alive, and of one HTTP
// round trip on loopback through the real client, delivered on the frame thread.

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"
#include <httplib.h>

#include <thread>

#include "app/account/CountryCodeHelper.h"
#include "app/account/UserAuthenticationController.h"
#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/HomeScreenManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/catalogue/TopicsManager.h"
#include "app/core/AppServices.h"
#include "app/core/ClientManager.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/UIManager.h"
#include "app/course/CourseScreenManager.h"
#include "app/messaging/AppManager.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/OffersScreenManager.h"
#include "app/offers/TapJoyManager.h"
#include "app/profile/ProfileManager.h"
#include "engine/Engine.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpRequestBuilder.h"
#include "platform/system/Log.h"

namespace {

// Folds over the comma operator, which runs left to right: each manager type gets an object of its
// own, created in the order of the list.
template <typename... Managers>
void AddManagers(Scene& scene) {
    (scene.CreateObject("Managers").AddComponent<Managers>(), ...);
}

void BM_IdleFrameWithSixteenManagers(benchmark::State& state) {
    SetLogSink([](LogLevel, std::string_view) {});
    Engine engine;
    engine.GetScene().Load([](Scene& scene) {
        // The services object is created ahead of the managers, so it is already in the scene when
        // they are added.
        scene.CreateObject("Services").AddComponent<AppServices>();
        AddManagers<AppManager, ClientManager, CountryCodeHelper, CourseScreenManager, CoursesManager,
                    HomeScreenManager, ImageLoader, IronSourceManager, NavigationController,
                    NotificationsManager, OffersScreenManager, ProfileManager, TapJoyManager, TopicsManager,
                    UIManager, UserAuthenticationController>(scene);
    });
    // Moves the engine on by a second before timing, so the loop sees only settled frames.
    engine.Advance(1.0);  // past every start step
    for (auto _ : state) engine.RunFrame(1.0 / 60);
    // Reported beside the time, since the frame cost depends on how many objects are updated.
    state.counters["updatables"] = static_cast<double>(engine.GetScene().UpdatableCount());
    SetLogSink(nullptr);
}
BENCHMARK(BM_IdleFrameWithSixteenManagers);

void BM_LoopbackRoundTripDeliveredOnFrame(benchmark::State& state) {
    httplib::Server server;
    server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    // Turns off the batching of small packets, whose delay could otherwise outweigh the round trip
    // itself.
    server.set_tcp_nodelay(true);
    // Binding before the thread starts makes the free port known here, in time for building the
    // address.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    {
        // The inner scope destroys the client before the server is stopped.
        CurlHttpClient client;
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ping";
        for (auto _ : state) {
            bool done = false;
            std::string error;
            auto request = BuildGet(url, {}, &error);
            // The completion captures locals of this iteration by reference. It sets the flag from
            // within DeliverCompletions, on this thread, so a plain bool is enough.
            client.Send(std::move(*request), [&](const HttpRequest&, const HttpResponse* r) { done = r != nullptr; });
            while (!done) client.DeliverCompletions();
        }
    }
    // Stopping makes the listening call return; joining first would wait forever.
    server.stop();
    thread.join();
}
// Measures wall-clock time, because part of each trip is spent on the server's thread, which this
// thread's CPU time leaves out.
BENCHMARK(BM_LoopbackRoundTripDeliveredOnFrame)->UseRealTime();

}  // namespace

COLLEGE_BENCHMARK_MAIN();
