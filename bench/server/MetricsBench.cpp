// What GET /metrics costs the routes: the featured courses served by two servers in this
// process, one counting every request and one with metrics off, in alternating rounds;
// and the time of one scrape once every series holds values.
//
//   featured_courses_metrics: N.NNx >= 0.97   (requests per second, metrics on / off)
//   metrics_scrape: N.NNx <= 1.00             (median scrape time / 5 ms)

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "server/CourseServer.h"
#include "server/identity/DemoToken.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct BenchServer {
    fs::path folder;
    std::unique_ptr<CourseServer> server;

    BenchServer(const std::string& name, const ServerConfig& config, bool metrics)
    {
        folder = fs::temp_directory_path() / ("college-metrics-bench-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        CourseServer::Settings settings;
        settings.config = config;
        settings.config.metrics = metrics;
        settings.dbPath = (folder / "college.db").string();
        settings.dataDir = folder.string();
        settings.enableTls = false;
        settings.log = [](const std::string&) {};
        server = std::make_unique<CourseServer>(settings);
        if (auto failure = server->Start()) {
            std::fprintf(stderr, "metrics_bench: %s\n", failure->c_str());
            server.reset();
        }
    }
    ~BenchServer()
    {
        server.reset();
        fs::remove_all(folder);
    }
};

// Seconds for `count` featured-course requests on one kept-alive connection.
double Round(httplib::Client& client, int count)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        auto reply = client.Get("/api/college/featured_courses");
        if (!reply || reply->status != 200) {
            std::fprintf(stderr, "metrics_bench: a request failed\n");
            return -1;
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every kind of series filled: sign-ins, purchases and rewards of each outcome, every
// route, refused and compressed replies.
void FillEverySeries(CourseServer& server, const ServerConfig& config)
{
    httplib::Client client("127.0.0.1", server.Port());
    for (int user = 0; user < 20; ++user) {
        const std::string token = MintDemoToken(config.providerSecret, "facebook", "bench-" + std::to_string(user),
            "مستخدم", "bench@example.com", std::time(nullptr) + 600);
        auto login = client.Post("/api/auth/fblogin", httplib::Params {{"fbtoken", token}});
        (void)login;
        client.Post("/demo/reward", {{"X-Demo-Secret", config.rewardSecret}},
            httplib::Params {{"uid", std::to_string(user + 1)}, {"points", "40"}, {"source", "bench"}, {"tid", std::to_string(user)}});
        client.Post("/demo/reward", {{"X-Demo-Secret", "wrong"}}, httplib::Params {});
    }
    for (int id = 1; id <= 40; ++id) {
        const std::string n = std::to_string(id);
        for (const std::string& path : {"/api/college/show_course/" + n, "/api/college/course_lessons/" + n,
                 "/api/college/topic_courses/" + n, "/api/college/purchase_lesson/" + n, "/media/course/" + n + ".png",
                 std::string("/api/college/topics"), std::string("/api/college/new_courses"), std::string("/healthz"),
                 std::string("/no/such/" + n)}) {
            client.Get(path, {{"Accept-Encoding", "gzip"}});
        }
    }
}

} // namespace

int main()
{
    auto loaded = ServerConfig::Load(std::string(COLLEGE_SOURCE_DIR) + "/config/server-demo.json");
    if (!loaded.config) {
        std::fprintf(stderr, "metrics_bench: %s\n", loaded.error.c_str());
        return 1;
    }
    BenchServer on("on", *loaded.config, true);
    BenchServer off("off", *loaded.config, false);
    if (!on.server || !off.server) {
        return 1;
    }
    httplib::Client onClient("127.0.0.1", on.server->Port());
    httplib::Client offClient("127.0.0.1", off.server->Port());
    onClient.set_keep_alive(true);
    offClient.set_keep_alive(true);

    constexpr int requests = 1500;
    constexpr int rounds = 11;
    Round(onClient, 200);
    Round(offClient, 200);
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first, so neither always runs on a warmer machine.
        const bool onFirst = round % 2 == 0;
        const double first = Round(onFirst ? onClient : offClient, requests);
        const double second = Round(onFirst ? offClient : onClient, requests);
        if (first <= 0 || second <= 0) {
            return 1;
        }
        const double onSeconds = onFirst ? first : second;
        const double offSeconds = onFirst ? second : first;
        ratios.push_back(offSeconds / onSeconds);
    }
    const double ratio = Median(ratios);
    std::printf("featured_courses_metrics: %.2fx >= 0.97   (requests per second with metrics on / off, median of %d rounds of %d)\n",
        ratio, rounds, requests);

    FillEverySeries(*on.server, *loaded.config);
    std::vector<double> scrapes;
    size_t bytes = 0;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        auto reply = onClient.Get("/metrics");
        scrapes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!reply || reply->status != 200) {
            std::fprintf(stderr, "metrics_bench: a scrape failed\n");
            return 1;
        }
        bytes = reply->body.size();
    }
    const double scrape = Median(scrapes);
    std::printf("metrics_scrape: %.2fx <= 1.00   (median %.3f ms of 200 scrapes of %zu bytes, against 5 ms)\n", scrape / 5.0,
        scrape, bytes);
    return 0;
}
