// Start-up of the app against its floors, each measured side by side in one run and
// reported as min / median / max over the runs:
//   college --help                         against a plain C program (start_floor_plain)
//   start to the login screen, headless    against a C program drawing one Arabic line
//   start to the filled home with a session, headless, against the same
//   peak RSS of the headless walkthrough   against the same
// and the JSON bytes of the walkthrough as decoded and as they came over the wire.
// Every run of the app starts with a fresh data folder against one college-server on
// 127.0.0.1. Usage: start_bench [runs]   (default 15); COLLEGE=path measures another
// build of college (an earlier one, say) in the same way.

#include <algorithm>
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

// Starts the server with its output going to a file, then polls that file until READY appears.
// Returns nothing if that does not happen in time.
std::optional<Server> StartServer(const fs::path& work) {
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
        const std::string config = std::string(COLLEGE_SOURCE_DIR) + "/config/server-demo.json";
        // Both ports are passed as 0, so the real ones have to be read back from the output. The
        // cast matters because execl takes variable arguments and needs a true null pointer at the
        // end.
        execl(COLLEGE_SERVER_BINARY, COLLEGE_SERVER_BINARY, "--db", db.c_str(), "--port", "0", "--tls-port", "0", "--config",
              config.c_str(), "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // 400 tries with 25 ms between them, about 10 seconds. Each try opens the file again and reads
    // it from the top.
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(out);
        std::string key, value;
        bool ready = false;
        while (in >> key) {
            // READY stands alone, so the loop must stop before it tries to read a value. The other
            // lines are a key and one value without spaces.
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
    // Out of time: the child is stopped and reaped, so it does not outlive the failed start.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and is raised to 1, which also keeps the averages at the
    // end from dividing by zero.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path work = fs::temp_directory_path() / ("college-start-bench-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    auto server = StartServer(work);
    if (!server) {
        std::cerr << "start_bench: college-server did not start (see " << (work / "server.log") << ")\n";
        return 1;
    }
    const char* other = std::getenv("COLLEGE");
    const std::string college = other && *other ? other : COLLEGE_BINARY;
    std::printf("college: %s\n", college.c_str());
    const std::string plain = START_FLOOR_PLAIN, cairo = START_FLOOR_CAIRO;
    // Builds the command line for one headless run. `data` names the run's data folder under the
    // work folder, so a new name means a fresh start; without `against` the run uses the shared
    // server.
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
    // A failed run still adds its time and memory to the lists; the failure shows in the closing
    // line and the exit code.
    auto take = [&](const std::string& name, const Run& run) {
        if (run.status != 0) ++failures;
        ms[name].push_back(run.ms);
        rss[name].push_back(run.rssMb);
    };
    // A first road makes the server's pictures; it is not counted.
    Measure(app("warm", {"--fb-session", "on"}));
    // Running every program once per round spreads a slow change in the machine's load over all of
    // them, instead of letting it fall on one.
    for (int i = 0; i < runs; ++i) {
        const std::string n = std::to_string(i);
        take("plain", Measure({plain}));
        take("help", Measure({college, "--help"}));
        take("cairo", Measure({cairo}));
        take("login", Measure(app("login-" + n, {"--fb-session", "off"})));
        take("home", Measure(app("home-" + n, {"--fb-session", "on"})));
        const fs::path trace = work / ("walk-" + n + ".jsonl"), shots = work / ("shots-" + n);
        fs::create_directories(shots);
        // The walkthrough buys lessons: each run gets a server with a fresh database.
        auto fresh = StartServer(work / ("walk-server-" + n));
        // Without its server the walkthrough is left out of this round, but the round's other
        // results stay.
        if (!fresh) {
            ++failures;
            continue;
        }
        take("walk", Measure(app("walk-" + n,
                                 {"--script", std::string(COLLEGE_SOURCE_DIR) + "/scripts/walkthrough.script", "--trace",
                                  trace.string(), "--screenshots", shots.string()},
                                 &*fresh)));
        // Stopped right after the walkthrough, so that it does not run alongside the next round's
        // measurements.
        StopServer(*fresh);
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            // With exceptions turned off, a line that is not valid JSON gives a discarded value,
            // which is not an object and is skipped below.
            auto record = nlohmann::json::parse(line, nullptr, false);
            if (!record.is_object() || record.value("kind", "") != "reply") continue;
            if (record.value("contentType", "").find("json") == std::string::npos) continue;
            const double bytes = record.value("bytes", 0.0);
            jsonBytes += bytes;
            // A reply without a wire size counts as sent uncompressed: 900 bytes then add 900 to
            // both sums.
            jsonWire += record.contains("wireBytes") ? record.value("wireBytes", 0.0) : bytes;
        }
        // Screenshots go after each round, so they do not pile up over the runs; the small traces
        // stay until the end.
        fs::remove_all(shots);
    }
    // The server has its database and logs in the work folder, so it has to end first.
    StopServer(*server);
    fs::remove_all(work);

    // Divides one median by the other, rather than taking the median of per-round ratios: 12 ms
    // against 1.5 ms gives 8.00x.
    auto ratio = [&](const std::string& a, const std::string& b, std::map<std::string, std::vector<double>>& of) {
        return SpreadOf(of[a]).median / SpreadOf(of[b]).median;
    };
    std::printf("start-up over %d runs, min / median / max\n", runs);
    std::printf("  college --help           %s   plain C program      %s   %.2fx\n", Show(SpreadOf(ms["help"]), "ms").c_str(),
                Show(SpreadOf(ms["plain"]), "ms").c_str(), ratio("help", "plain", ms));
    std::printf("  start to login screen    %s   Cairo+Pango program  %s   %.2fx\n", Show(SpreadOf(ms["login"]), "ms").c_str(),
                Show(SpreadOf(ms["cairo"]), "ms").c_str(), ratio("login", "cairo", ms));
    std::printf("  start to filled home     %s   Cairo+Pango program  %s   %.2fx\n", Show(SpreadOf(ms["home"]), "ms").c_str(),
                Show(SpreadOf(ms["cairo"]), "ms").c_str(), ratio("home", "cairo", ms));
    // The one line that reads `rss` rather than `ms`; the walkthrough's times are collected but
    // not printed.
    std::printf("  peak RSS, walkthrough    %s   Cairo+Pango program  %s   %.2fx\n", Show(SpreadOf(rss["walk"]), "MB").c_str(),
                Show(SpreadOf(rss["cairo"]), "MB").c_str(), ratio("walk", "cairo", rss));
    std::printf("  walkthrough JSON bytes   %.0f decoded, %.0f on the wire (%.2fx smaller)\n", jsonBytes / runs, jsonWire / runs,
                jsonWire > 0 ? jsonBytes / jsonWire : 0);
    if (failures) std::printf("  %d runs did not exit 0\n", failures);
    // The report is printed even after failures, so a script has to look at the exit code to
    // notice them.
    return failures ? 1 : 0;
}
