// The road from start to the filled home screen: a first start of the app that signs
// in automatically with a Facebook session (two geolocation requests, the login, the
// profile, the three home lists and their pictures) against college-server on
// 127.0.0.1, measured as wall time from building the app to the idle home screen. It
// is not the whole walkthrough. Each iteration also replays the very requests the app
// sent, back to back, with plain libcurl (one easy handle per host, so one kept
// connection each, asking for compressed replies as the app does): the counters report
// the ratio of the two, how many connections each opened per host, and the JSON bytes
// on the wire against gzip -6 of the same bodies. The program ends with the line
// "road: N.NNx plain libcurl", the median ratio of its runs.

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <zlib.h>
#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include "app/core/NavigationController.h"
#include "bench/support/DemoCourseServer.h"
#include "engine/Scene.h"
#include "platform/image/ImageDecoder.h"
#include "server/CourseServer.h"
#include "shell/AppHost.h"
#include "shell/config/AppConfigFile.h"

// Counts outgoing TCP connections by destination port.
namespace {
std::array<std::atomic<int>, 65536> connectsByPort{};
}

extern "C" int connect(int fd, const struct sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const struct sockaddr*, socklen_t);
    static Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (address && address->sa_family == AF_INET)
        ++connectsByPort[ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port)];
    return real(fd, address, length);
}

namespace {

// The ratio of each measured road, for the summary line.
std::vector<double> roadRatios;

int Connects(int port) { return connectsByPort[port].load(); }
void ResetConnects(int port) { connectsByPort[port] = 0; }

// Every road signs the same Facebook user in again, and each replay re-sends the warm
// road's session: the benchmark's server keeps as many sessions per user as it allows,
// so the replayed one outlives the twenty roads after it.
struct Demo : DemoCourseServer {
    Demo() : DemoCourseServer("road", [](ServerConfig& config) { config.maxSessionsPerUser = 1000; }) {}
};

Demo& TheDemo() {
    static Demo demo;
    return demo;
}

struct RoadResult {
    double seconds = 0;
    double startSeconds = 0;
    std::size_t frames = 0;
    double waitSeconds = 0;
    bool home = false;
    std::size_t courseItems = 0;
    std::vector<HttpRequest> requests;
};

RoadResult RunRoad(Demo& demo, int run) {
    RoadResult result;
    auto data = demo.folder / ("app-data-" + std::to_string(run));
    std::filesystem::remove_all(data);
    auto start = std::chrono::steady_clock::now();
    {
        AppHost host;
        AppHostSettings settings;
        settings.config = demo.appConfig;
        settings.dataDir = data.string();
        settings.requestObserver = [&](const HttpRequest& r) { result.requests.push_back(r); };
        std::string error;
        if (!host.Start(settings, &error)) return result;
        result.startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::ostringstream out, err;
        ScriptHooks hooks = host.MakeScriptHooks();
        auto wait = hooks.waitForNetwork;
        hooks.waitForNetwork = [&](std::chrono::milliseconds t) {
            auto before = std::chrono::steady_clock::now();
            wait(t);
            result.waitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        };
        ScriptDriver driver(host.GetEngine(), hooks, {}, out, err);
        driver.WaitIdle(30, &error);
        result.frames = driver.FramesRun();
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.home = host.CurrentScreenName() == "Home";
        for (const char* list : {"FeaturedList", "TopSellingList", "RecentList"})
            if (SceneObject* o = host.GetScene().Find(list)) result.courseItems += o->Children().size();
    }
    std::filesystem::remove_all(data);
    return result;
}

std::string HostOf(const std::string& url) {
    auto scheme = url.find("://");
    auto path = url.find('/', scheme + 3);
    return url.substr(0, path);
}

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct JsonBytes {
    double decoded = 0, wire = 0, gzip6 = 0;
};

std::size_t Gzip6Size(const std::string& body) {
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                  static_cast<uLong>(body.size()), 6) != Z_OK)
        return body.size();
    return size + 18 - 6;  // gzip's header and trailer in place of zlib's
}

// The same requests one after another, a kept connection per host. The bodies of the
// pictures go to `pictures`; the sizes of the others to `json`.
double ReplayWithCurl(const std::vector<HttpRequest>& requests, const std::string& caFile, int& failures,
                      std::vector<std::string>& pictures, JsonBytes* json = nullptr) {
    std::vector<curl_off_t> wire(requests.size());
    std::vector<std::string> bodies(requests.size());
    std::map<std::string, CURL*> handles;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const HttpRequest& request = requests[i];
        CURL*& easy = handles[HostOf(request.url)];
        if (!easy) easy = curl_easy_init();
        curl_easy_reset(easy);
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Keep);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
        if (request.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
            headers = curl_slist_append(headers, "Expect:");
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK) ++failures;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) ++failures;
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &wire[i]);
        curl_slist_free_all(headers);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& [host, easy] : handles) curl_easy_cleanup(easy);
    pictures.clear();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].url.find("/media/") != std::string::npos) {
            pictures.push_back(std::move(bodies[i]));
        } else if (json) {
            json->decoded += static_cast<double>(bodies[i].size());
            json->wire += static_cast<double>(wire[i]);
            json->gzip6 += static_cast<double>(Gzip6Size(bodies[i]));
        }
    }
    return seconds;
}

void BM_RoadToFilledHome(benchmark::State& state) {
    Demo& demo = TheDemo();
    if (!demo.server) {
        state.SkipWithError(("college-server did not start: " + demo.error).c_str());
        return;
    }
    const int apiPort = demo.server->Port(), tlsPort = demo.server->TlsPort();
    int run = 0;
    // The server makes each picture on its first request: one road first, unmeasured,
    // so every measured road and replay finds them made.
    RoadResult warm = RunRoad(demo, run++);
    if (!warm.home || warm.courseItems == 0) {
        state.SkipWithError("the road did not end on a filled home screen");
        return;
    }
    double appTotal = 0, curlTotal = 0, startTotal = 0, waitTotal = 0, frames = 0, decodeTotal = 0;
    double appConnections = 0, appTlsConnections = 0, curlConnections = 0, curlTlsConnections = 0;
    JsonBytes json;
    std::size_t requests = 0;
    for (auto _ : state) {
        // Alternate which goes first, so neither always finds the server warmer.
        const bool curlFirst = run % 2 == 0;
        int failures = 0;
        double curlSeconds = 0;
        int curlApi = 0, curlTls = 0;
        std::vector<std::string> pictures;
        auto replay = [&](const std::vector<HttpRequest>& sent) {
            ResetConnects(apiPort);
            ResetConnects(tlsPort);
            curlSeconds = ReplayWithCurl(sent, demo.appConfig.geolocationCaFile, failures, pictures, &json);
            curlApi = Connects(apiPort);
            curlTls = Connects(tlsPort);
        };
        if (curlFirst) replay(warm.requests);
        ResetConnects(apiPort);
        ResetConnects(tlsPort);
        RoadResult road = RunRoad(demo, run++);
        if (!road.home || road.courseItems == 0) {
            state.SkipWithError("the road did not end on a filled home screen");
            return;
        }
        appConnections += Connects(apiPort);
        appTlsConnections += Connects(tlsPort);
        if (!curlFirst) replay(road.requests);
        if (failures) {
            state.SkipWithError("the replay with libcurl had failed requests");
            return;
        }
        curlConnections += curlApi;
        curlTlsConnections += curlTls;

        // The app's own work on the pictures it downloads: decoding each into a texture.
        auto decodeStart = std::chrono::steady_clock::now();
        for (const auto& body : pictures) {
            std::string error;
            benchmark::DoNotOptimize(DecodeImage(body, &error));
        }
        decodeTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - decodeStart).count();

        state.SetIterationTime(road.seconds);
        if (curlSeconds > 0) roadRatios.push_back(road.seconds / curlSeconds);
        appTotal += road.seconds;
        curlTotal += curlSeconds;
        startTotal += road.startSeconds;
        waitTotal += road.waitSeconds;
        frames += static_cast<double>(road.frames);
        requests = road.requests.size();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["app_ms"] = appTotal / n * 1000;
    state.counters["curl_ms"] = curlTotal / n * 1000;
    state.counters["ratio"] = curlTotal > 0 ? appTotal / curlTotal : 0;
    // Where the app's time goes: building the app, waiting on sockets, running frames.
    state.counters["start_ms"] = startTotal / n * 1000;
    state.counters["net_wait_ms"] = waitTotal / n * 1000;
    state.counters["frames_ms"] = (appTotal - startTotal - waitTotal) / n * 1000;
    state.counters["frames"] = frames / n;
    state.counters["decode_ms"] = decodeTotal / n * 1000;
    state.counters["ratio_no_decode"] = curlTotal > 0 ? (appTotal - decodeTotal) / curlTotal : 0;
    // What is left once building the app and decoding the pictures (work the replay does
    // not do) are taken off: thread handoffs, frames, the app's own handling.
    state.counters["ratio_no_decode_no_start"] = curlTotal > 0 ? (appTotal - decodeTotal - startTotal) / curlTotal : 0;
    // JSON replies: decoded, as they came over the wire, and gzip -6 of the same bodies.
    state.counters["json_bytes"] = json.decoded / n;
    state.counters["json_wire_bytes"] = json.wire / n;
    state.counters["json_gzip6_bytes"] = json.gzip6 / n;
    state.counters["json_wire_vs_gzip6"] = json.gzip6 > 0 ? json.wire / json.gzip6 : 0;
    state.counters["app_conn_api"] = appConnections / n;
    state.counters["app_conn_geo"] = appTlsConnections / n;
    state.counters["curl_conn_api"] = curlConnections / n;
    state.counters["curl_conn_geo"] = curlTlsConnections / n;
}

}  // namespace

// Decoding alone: the road's pictures as the server sends them, one after another, as
// the HTTP worker decodes them. Each picture goes through the decoder the app uses.
void BM_DecodeRoadPictures(benchmark::State& state) {
    Demo& demo = TheDemo();
    if (!demo.server) {
        state.SkipWithError(("college-server did not start: " + demo.error).c_str());
        return;
    }
    RoadResult road = RunRoad(demo, 1000);
    int failures = 0;
    std::vector<std::string> pictures;
    ReplayWithCurl(road.requests, demo.appConfig.geolocationCaFile, failures, pictures);
    if (failures || pictures.empty()) {
        state.SkipWithError("the road's pictures could not be fetched");
        return;
    }
    std::size_t png = 0;
    for (const auto& body : pictures) png += DetectImageFormat(body) == ImageFormat::png;
    for (auto _ : state) {
        for (const auto& body : pictures) {
            std::string error;
            auto texture = DecodeImage(body, &error);
            if (!texture) {
                state.SkipWithError(("a picture did not decode: " + error).c_str());
                return;
            }
            benchmark::DoNotOptimize(texture);
        }
    }
    state.counters["pictures"] = static_cast<double>(pictures.size());
    state.counters["png"] = static_cast<double>(png);
    state.counters["s_per_picture"] =
        benchmark::Counter(static_cast<double>(pictures.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RoadToFilledHome)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));
BENCHMARK(BM_DecodeRoadPictures)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const int status = RunBenchmarks(argc, argv);
    if (roadRatios.empty()) return status;
    std::sort(roadRatios.begin(), roadRatios.end());
    const double median = roadRatios.size() % 2 ? roadRatios[roadRatios.size() / 2]
                                                : (roadRatios[roadRatios.size() / 2 - 1] + roadRatios[roadRatios.size() / 2]) / 2;
    std::printf("road ratio over %zu runs: min %.2fx, median %.2fx, max %.2fx\n", roadRatios.size(), roadRatios.front(), median,
                roadRatios.back());
    PrintFigure("road", median, "<=1.20");
    return status;
}
