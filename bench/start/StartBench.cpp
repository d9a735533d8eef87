// Start-up of the app against its floors, each measured side by side in one run and
// reported as min / median / max over the runs:
//   college --help                         against a plain C program (start_floor_plain)
//   start to the login screen, headless    against start_floor_road making the requests
//   start to the filled home with a session, headless, against the same for that road
//   peak RSS of the headless walkthrough   against the walk's floor (start_floor_walk):
//     the filled home's road, then the walkthrough's lesson video played with libmpv
//     through its software render API (to its first picture, paused, sought to 5 s,
//     drawn, closed), at libmpv's own cache and decoder defaults
//   peak RSS of the walkthrough up to its first lesson video (the pictures, lists and
//   screenshots without the player), against the filled home's floor
// and, for reference, a C program that only draws one Arabic line (start_floor_cairo),
// and the JSON bytes of the walkthrough as decoded and as they came over the wire.
// The floors' requests are the app's own, read from the trace of a first, unmeasured
// run of each road: the same addresses, methods, form fields and headers, each sent once
// the reply it followed is in; the secrets the trace leaves out (the Facebook token, the
// session) are the floor's own, made for it by the server. The walk's floor plays the
// video address the walk's own trace logged. Every run of the app starts with a fresh
// data folder against one college-server on 127.0.0.1, whose settings keep enough
// sessions per user for every run. The summary lines read "NAME: N.NNx LIMIT".
// Usage: start_bench [runs]   (default 15, 1 with COLLEGE_BENCH_SMOKE=1); COLLEGE=path
// measures another build of college (an earlier one, say) in the same way.

#include "bench/support/BenchSmoke.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Times whole processes: Measure forks a program, waits for it and returns its wall time, peak
// memory and exit status. main starts one shared server, makes an uncounted warm-up run, then in
// each round runs every program once and files the results under a name. The walkthrough gets a
// server of its own in each round, and its trace is read afterwards for the JSON sizes. The report
// at the end is worked out from those named lists, after the servers are stopped and the work
// folder is gone.
struct Run {
    double ms = 0;
    double rssMb = 0;
    int status = -1;
};

// Runs a program with its output sent to `output` (or dropped), waits, and measures it.
Run Measure(const std::vector<std::string>& command, const std::string& output = "/dev/null") {
    // The pointers lead into the strings of `command`, which must stay unchanged until the exec;
    // execv needs the null at the end.
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Taken before the fork, so creating the process and loading the program are part of the time.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        FILE* out = std::fopen(output.c_str(), "w");
        if (out) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        execv(argv[0], argv.data());
        // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 is counted as a failed run.
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage {};
    // wait4 gives the usage of this child alone; RUSAGE_CHILDREN would give the largest peak of
    // all children so far.
    wait4(child, &status, 0, &usage);
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Linux reports the peak in KiB, so 51200 becomes 50 MB.
    run.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // A program ended by a signal has no exit code and gets -1, which also counts as a failure.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

// Sorts its own copy, so the caller's list keeps its order. An even count averages the middle two:
// 1, 2, 3, 4 gives 2.5. An empty list gives zeros.
Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    const std::size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.back()};
}

std::string Show(const Spread& s, const char* unit) {
    char text[128];
    std::snprintf(text, sizeof text, "%7.1f / %7.1f / %7.1f %s", s.min, s.median, s.max, unit);
    return text;
}

// A plain record of a running server: copying or dropping it does not stop the process, so each
// started server needs a StopServer call.
struct Server {
    pid_t pid = -1;
    int port = 0, tlsPort = 0;
    std::string certificate;
};

// Waiting after the signal reaps the child and makes sure it has ended before its folder is
// removed.
void StopServer(const Server& server) {
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
}

// The demo's server settings, keeping as many sessions per user as the server allows: the
// floors sign in again and again with one session held from the start.
std::optional<fs::path> BenchServerConfig(const fs::path& work) {
    std::ifstream in(std::string(COLLEGE_SOURCE_DIR) + "/config/server-demo.json");
    auto config = nlohmann::json::parse(in, nullptr, false);
    if (!config.is_object()) return std::nullopt;
    config["maxSessionsPerUser"] = 1000;
    const fs::path path = work / "server-config.json";
    std::ofstream(path) << config.dump(4);
    return path;
}

std::optional<Server> StartServer(const fs::path& work, const fs::path& config) {
    fs::create_directories(work);
    const fs::path out = work / "server.out";
    Server server;
    server.pid = fork();
    if (server.pid == 0) {
        FILE* file = std::fopen(out.c_str(), "w");
        dup2(fileno(file), 1);
        FILE* log = std::fopen((work / "server.log").c_str(), "w");
        dup2(fileno(log), 2);
        const std::string db = (work / "college.db").string(), data = (work / "server-data").string();
        execl(COLLEGE_SERVER_BINARY, COLLEGE_SERVER_BINARY, "--db", db.c_str(), "--port", "0", "--tls-port", "0", "--config",
              config.c_str(), "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(out);
        std::string key, value;
        bool ready = false;
        while (in >> key) {
            if (key == "READY") {
                ready = true;
                break;
            }
            in >> value;
            if (key == "PORT") server.port = std::stoi(value);
            if (key == "TLS_PORT") server.tlsPort = std::stoi(value);
            if (key == "CERT") server.certificate = value;
        }
        if (ready) return server;
        usleep(25000);
    }
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    return std::nullopt;
}

// The first line a shell command prints, or empty.
std::string FirstLineOf(const std::string& command) {
    std::string line;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[4096];
        if (std::fgets(buffer, sizeof buffer, out)) line = buffer;
        pclose(out);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Only letters, digits and a few marks: safe inside single quotes of a shell command.
bool Plain(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':' || c == '/';
    });
}

// The floor's own Facebook token and a session of the same user, made as a client would:
// the token minted by the server, a sign-in with it, the payload decoded.
struct FloorSecrets {
    std::string facebookToken, session;
};

std::optional<FloorSecrets> MakeFloorSecrets(const Server& server, const fs::path& config) {
    const std::string program = COLLEGE_SERVER_BINARY, settings = config.string();
    if (!Plain(program) || !Plain(settings)) return std::nullopt;
    FloorSecrets secrets;
    secrets.facebookToken = FirstLineOf("'" + program + "' mint-token --provider facebook --sub start-floor --config '" + settings + "'");
    if (!Plain(secrets.facebookToken)) return std::nullopt;
    const std::string reply = FirstLineOf("curl -sf -X POST --data-urlencode 'fbtoken=" + secrets.facebookToken +
                                          "' http://127.0.0.1:" + std::to_string(server.port) + "/api/auth/fblogin");
    auto login = nlohmann::json::parse(reply, nullptr, false);
    if (!login.is_object() || !login["data"].is_string() || !Plain(login["data"].get<std::string>())) return std::nullopt;
    auto decoded = nlohmann::json::parse(
        FirstLineOf("'" + program + "' decode-payload --payload '" + login["data"].get<std::string>() + "' --config '" + settings + "'"),
        nullptr, false);
    if (!decoded.is_object() || !decoded["result"].is_object() || !decoded["result"]["token"].is_string()) return std::nullopt;
    secrets.session = decoded["result"]["token"].get<std::string>();
    return secrets;
}

std::string FormEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The requests of a traced run as start_floor_road reads them: each waits for the reply
// the app had handled last before sending it. Returns how many there are.
std::size_t WriteFloorRequests(const fs::path& trace, const fs::path& out, const FloorSecrets& secrets) {
    struct Sent {
        std::string method, url;
        bool answered = false;
    };
    std::vector<Sent> sent;
    std::ofstream file(out);
    int lastAnswered = -1;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object()) continue;
        const std::string kind = record.value("kind", "");
        const std::string method = record.value("method", ""), url = record.value("url", "");
        if (kind == "reply") {
            for (std::size_t i = 0; i < sent.size(); ++i)
                if (!sent[i].answered && sent[i].method == method && sent[i].url == url) {
                    sent[i].answered = true;
                    lastAnswered = static_cast<int>(i);
                    break;
                }
            continue;
        }
        if (kind != "request" || url.find(' ') != std::string::npos || url.find('\n') != std::string::npos) continue;
        file << "R " << lastAnswered << " " << method << " " << url << "\n";
        if (record["headers"].is_array())
            for (const auto& name : record["headers"])
                if (name == "Authorization") file << "H Authorization: Bearer " << secrets.session << "\n";
        if (method == "POST") {
            std::string body;
            if (record["form"].is_array())
                for (const auto& field : record["form"]) {
                    const std::string name = field.value("name", ""), value = field.value("value", "");
                    if (!body.empty()) body += '&';
                    body += FormEncode(name) + "=" + FormEncode(name == "fbtoken" ? secrets.facebookToken : value);
                }
            file << "T application/x-www-form-urlencoded\nB " << body << "\n";
        }
        file << "E\n";
        sent.push_back({method, url});
    }
    return sent.size();
}

// The walkthrough's lines before the first one that speaks of a video; all of them when
// none does.
bool WriteWalkBeforeVideo(const fs::path& out) {
    std::ifstream in(std::string(COLLEGE_SOURCE_DIR) + "/scripts/walkthrough.script");
    std::ofstream file(out);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("video") != std::string::npos) break;
        file << line << "\n";
        ++lines;
    }
    return lines > 0 && static_cast<bool>(file);
}

// The lesson video the walk played, as its trace logged it, moved to `base` (the floor's
// server): empty when the trace has none.
std::string WalkVideoAddress(const fs::path& trace, const std::string& base) {
    static const std::string said = "Lesson Video URL: ";
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || record.value("kind", "") != "log") continue;
        const std::string message = record.value("message", "");
        if (message.rfind(said, 0) != 0) continue;
        const std::string address = message.substr(said.size());
        const auto scheme = address.find("://");
        const auto path = scheme == std::string::npos ? std::string::npos : address.find('/', scheme + 3);
        if (path == std::string::npos || !Plain(address.substr(path))) return {};
        return base + address.substr(path);
    }
    return {};
}

void PrintFigure(const char* name, double ratio, const char* limit) { std::printf("%s: %.2fx %s\n", name, ratio, limit); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : BenchSmoke() ? 1 : 15;
    const fs::path work = fs::temp_directory_path() / ("college-start-bench-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const auto serverConfig = BenchServerConfig(work);
    if (!serverConfig) {
        std::cerr << "start_bench: cannot read config/server-demo.json\n";
        return 1;
    }
    auto server = StartServer(work, *serverConfig);
    if (!server) {
        std::cerr << "start_bench: college-server did not start (see " << (work / "server.log") << ")\n";
        return 1;
    }
    const char* other = std::getenv("COLLEGE");
    const std::string college = other && *other ? other : COLLEGE_BINARY;
    std::printf("college: %s\n", college.c_str());
    const std::string plain = START_FLOOR_PLAIN, cairo = START_FLOOR_CAIRO, road = START_FLOOR_ROAD, walkFloor = START_FLOOR_WALK;
    auto app = [&](const std::string& data, std::vector<std::string> extra, const Server* against = nullptr) {
        if (!against) against = &*server;
        std::vector<std::string> command = {college,
                                            "--headless",
                                            "--config",
                                            std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json",
                                            "--server",
                                            "http://127.0.0.1:" + std::to_string(against->port),
                                            "--geolocation-host",
                                            "127.0.0.1:" + std::to_string(against->tlsPort),
                                            "--ca-file",
                                            against->certificate,
                                            "--data-dir",
                                            (work / data).string()};
        command.insert(command.end(), extra.begin(), extra.end());
        return command;
    };

    std::map<std::string, std::vector<double>> ms, rss;
    double jsonBytes = 0, jsonWire = 0;
    int failures = 0;
    auto take = [&](const std::string& name, const Run& run) {
        if (run.status != 0) ++failures;
        ms[name].push_back(run.ms);
        rss[name].push_back(run.rssMb);
    };
    // A first run of each road makes the server's pictures and tells the floors the
    // requests; it is not counted.
    const fs::path loginTrace = work / "warm-login.jsonl", homeTrace = work / "warm-home.jsonl";
    const auto secrets = MakeFloorSecrets(*server, *serverConfig);
    if (!secrets) {
        std::cerr << "start_bench: the floor could not sign in (see " << (work / "server.log") << ")\n";
        StopServer(*server);
        return 1;
    }
    const fs::path loginRequests = work / "login.requests", homeRequests = work / "home.requests";
    const fs::path walkBeforeVideo = work / "walk-before-video.script";
    if (!WriteWalkBeforeVideo(walkBeforeVideo)) {
        std::cerr << "start_bench: cannot read scripts/walkthrough.script\n";
        StopServer(*server);
        return 1;
    }
    if (Measure(app("warm-login", {"--fb-session", "off", "--trace", loginTrace.string()})).status != 0 ||
        Measure(app("warm-home", {"--fb-session", "on", "--trace", homeTrace.string()})).status != 0 ||
        WriteFloorRequests(loginTrace, loginRequests, *secrets) == 0 || WriteFloorRequests(homeTrace, homeRequests, *secrets) == 0) {
        std::cerr << "start_bench: the first runs of the app failed\n";
        StopServer(*server);
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        const std::string n = std::to_string(i);
        take("plain", Measure({plain}));
        take("help", Measure({college, "--help"}));
        take("cairo", Measure({cairo}));
        take("login-floor", Measure({road, loginRequests.string(), server->certificate}));
        take("login", Measure(app("login-" + n, {"--fb-session", "off"})));
        take("home-floor", Measure({road, homeRequests.string(), server->certificate}));
        take("home", Measure(app("home-" + n, {"--fb-session", "on"})));
        const fs::path trace = work / ("walk-" + n + ".jsonl"), shots = work / ("shots-" + n);
        fs::create_directories(shots);
        // The walkthrough buys lessons: each run gets a server with a fresh database.
        auto fresh = StartServer(work / ("walk-server-" + n), *serverConfig);
        if (!fresh) {
            ++failures;
            continue;
        }
        take("walk", Measure(app("walk-" + n,
                                 {"--script", std::string(COLLEGE_SOURCE_DIR) + "/scripts/walkthrough.script", "--trace",
                                  trace.string(), "--screenshots", shots.string()},
                                 &*fresh)));
        StopServer(*fresh);
        const std::string video = WalkVideoAddress(trace, "http://127.0.0.1:" + std::to_string(server->port));
        if (video.empty()) {
            std::cerr << "start_bench: the walk's trace names no lesson video\n";
            ++failures;
        } else {
            take("walk-floor", Measure({walkFloor, homeRequests.string(), server->certificate, video}));
        }
        if (auto another = StartServer(work / ("walk-to-video-server-" + n), *serverConfig)) {
            take("walk-to-video", Measure(app("walk-to-video-" + n, {"--script", walkBeforeVideo.string(), "--screenshots", shots.string()},
                                              &*another)));
            StopServer(*another);
        } else {
            ++failures;
        }
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            auto record = nlohmann::json::parse(line, nullptr, false);
            if (!record.is_object() || record.value("kind", "") != "reply") continue;
            if (record.value("contentType", "").find("json") == std::string::npos) continue;
            const double bytes = record.value("bytes", 0.0);
            jsonBytes += bytes;
            jsonWire += record.contains("wireBytes") ? record.value("wireBytes", 0.0) : bytes;
        }
        fs::remove_all(shots);
    }
    StopServer(*server);
    fs::remove_all(work);

    auto ratio = [&](const std::string& a, const std::string& b, std::map<std::string, std::vector<double>>& of) {
        return SpreadOf(of[a]).median / SpreadOf(of[b]).median;
    };
    std::printf("start-up over %d runs, min / median / max\n", runs);
    auto row = [&](const char* what, const char* a, const char* floor, const char* b, auto& of, const char* unit) {
        std::printf("  %-24s %s   %-24s %s   %.2fx\n", what, Show(SpreadOf(of[a]), unit).c_str(), floor, Show(SpreadOf(of[b]), unit).c_str(),
                    ratio(a, b, of));
    };
    row("college --help", "help", "plain C program", "plain", ms, "ms");
    row("start to login screen", "login", "the same requests in C", "login-floor", ms, "ms");
    row("start to filled home", "home", "the same requests in C", "home-floor", ms, "ms");
    row("peak RSS, walkthrough", "walk", "home's floor + the video", "walk-floor", rss, "MB");
    row("peak RSS, walk to video", "walk-to-video", "filled home's floor", "home-floor", rss, "MB");
    row("peak RSS, filled home", "home", "filled home's floor", "home-floor", rss, "MB");
    row("start to login screen", "login", "Cairo+Pango, one line", "cairo", ms, "ms");
    std::printf("  walkthrough JSON bytes   %.0f decoded, %.0f on the wire (%.2fx smaller)\n", jsonBytes / runs, jsonWire / runs,
                jsonWire > 0 ? jsonBytes / jsonWire : 0);
    PrintFigure("start_help", ratio("help", "plain", ms), "<=2.00");
    PrintFigure("start_login", ratio("login", "login-floor", ms), "<=1.10");
    PrintFigure("start_home", ratio("home", "home-floor", ms), "-");
    PrintFigure("walk_peak_rss", ratio("walk", "walk-floor", rss), "<=1.15");
    PrintFigure("walk_to_video_peak_rss", ratio("walk-to-video", "home-floor", rss), "-");
    if (failures) std::printf("  %d runs did not exit 0\n", failures);
    return failures ? 1 : 0;
}
