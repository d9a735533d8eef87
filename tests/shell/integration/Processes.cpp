/*
 * Starts the programs under test as child processes, bounds how long they run, and turns their
 * output files into values the tests can check. ChildProcess owns one pid at a time: its Running
 * call also reaps the ended child and records exit code and peak memory, and Wait and Stop are
 * built on it. ServerProcess polls the server's output until it announces its ports and
 * certificate. RunCollegeNamed writes a script file, runs the app to its end or the limit, and
 * then collects output and trace into a CollegeRun.
 */
#include "tests/shell/integration/Processes.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::filesystem::path& stdoutFile,
                         const std::filesystem::path& stderrFile, std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a child that reads it gets end of file at once instead of
    // waiting on the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointers refer into argv's own strings, so argv must stay unchanged until the spawn
    // returns. The closing null ends the list for the child.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawn does not search PATH: argv needs at least one entry, and the first must be the
    // program's path.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // The pid is not reliable after a failed spawn; -1 makes Running and Stop do nothing.
        pid = -1;
        if (error) *error = "cannot start " + argv[0];
        return false;
    }
    status.reset();
    return true;
}

// Asking also reaps: the first call after the child ends stores its peak memory and exit code and
// clears the pid, so no later kill can reach another process that was given the same number.
bool ChildProcess::Running() {
    if (pid <= 0) return false;
    int raw = 0;
    rusage usage{};
    pid_t done = wait4(pid, &raw, WNOHANG, &usage);
    if (done == pid) {
        peakKb = usage.ru_maxrss;
        // An exit with code 3 gives 3; death by a signal gives none.
        status = WIFEXITED(raw) ? std::optional<int>(WEXITSTATUS(raw)) : std::nullopt;
        pid = -1;
        return false;
    }
    return true;
}

// Polls every 5 ms. The deadline is checked after Running, so a child that has already ended is
// reported even with a limit of zero. After a timeout the result is none, even if the child then
// exits normally on SIGTERM.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Stop();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

void ChildProcess::Stop() {
    // Besides skipping an ended child, this keeps -1 away from kill, which would signal every
    // process the user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Up to 200 rounds of 10 ms, about two seconds, for an orderly end; Running reaps the child as
    // soon as it goes.
    for (int i = 0; i < 200 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid > 0) {
        kill(pid, SIGKILL);
        int raw = 0;
        // SIGKILL cannot be ignored, so this blocking wait ends soon and leaves no zombie.
        waitpid(pid, &raw, 0);
        pid = -1;
    }
}

// A file that is missing or cannot be opened reads as an empty string, which lets callers poll for
// a file before it has content.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ServerProcess::Start(const std::filesystem::path& folder, std::string* error, const std::string& config) {
#ifndef COLLEGE_SERVER_BINARY
    if (error) *error = "this build has no college-server";
    return false;
#else
    auto out = folder / "server.out";
    if (!child.Start({COLLEGE_SERVER_BINARY, "--db", (folder / "college.db").string(), "--port", "0", "--tls-port", "0",
                      "--config", config.empty() ? std::string(COLLEGE_SOURCE_DIR) + "/config/server-demo.json" : config, "--data-dir",
                      (folder / "server-data").string()},
                     out, folder / "server.log", error))
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        // The whole file is read again on each round. Pairs are parsed only once READY is there:
        // "PORT 4001 TLS_PORT 4002 CERT /x/c.pem READY" sets the three fields and stops at READY.
        std::string text = ReadText(out);
        if (text.find("READY") != std::string::npos) {
            std::istringstream lines(text);
            std::string key, value;
            while (lines >> key) {
                if (key == "READY") break;
                lines >> value;
                if (key == "PORT") port = std::stoi(value);
                if (key == "TLS_PORT") tlsPort = std::stoi(value);
                if (key == "CERT") certificate = value;
            }
            return port > 0 && tlsPort > 0 && !certificate.empty();
        }
        // A server that has already ended will not get ready, so its log is reported now and not
        // after 15 seconds.
        if (!child.Running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (error) *error = "college-server did not get ready: " + ReadText(folder / "server.log");
    child.Stop();
    return false;
#endif
}

std::vector<nlohmann::json> CollegeRun::OfKind(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : trace)
        if (r.value("kind", "") == kind) out.push_back(r);
    return out;
}

std::vector<nlohmann::json> CollegeRun::Requests(const std::string& urlPart) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : OfKind("request"))
        if (r.value("url", "").find(urlPart) != std::string::npos) out.push_back(r);
    return out;
}

std::vector<std::string> CollegeRun::Toasts() const {
    std::vector<std::string> out;
    for (const auto& r : OfKind("toast")) out.push_back(r.value("text", ""));
    return out;
}

CollegeRun RunCollege(const std::filesystem::path& folder, const std::string& script, std::vector<std::string> arguments,
                      std::chrono::milliseconds limit) {
    // The counter gives run0, run1 and so on across the test program, so runs sharing a folder
    // keep separate files.
    static std::atomic<int> counter{0};
    return RunCollegeNamed(folder, "run" + std::to_string(counter++), script, std::move(arguments), limit);
}

CollegeRun RunCollegeNamed(const std::filesystem::path& folder, const std::string& stem, const std::string& script,
                           std::vector<std::string> arguments, std::chrono::milliseconds limit) {
    auto scriptFile = folder / (stem + ".script");
    auto traceFile = folder / (stem + ".jsonl");
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before the child starts.
    std::ofstream(scriptFile, std::ios::binary) << script;

    std::vector<std::string> argv = {COLLEGE_BINARY, "--headless", "--config", std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json",
                                     "--trace", traceFile.string(), "--script", scriptFile.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    CollegeRun run;
    ChildProcess child;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    if (!child.Start(argv, folder / (stem + ".out"), folder / (stem + ".err"), &error)) {
        run.err = error;
        return run;
    }
    run.exitCode = child.Wait(limit);
    run.peakKb = child.PeakKb();
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    run.out = ReadText(folder / (stem + ".out"));
    run.err = ReadText(folder / (stem + ".err"));
    std::istringstream lines(ReadText(traceFile));
    for (std::string line; std::getline(lines, line);) {
        // Parsing without exceptions: a line that is not whole JSON, such as one cut off by a
        // kill, is skipped and the rest of the trace is kept.
        auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded()) run.trace.push_back(std::move(record));
    }
    return run;
}

TempFolder::TempFolder(const std::string& stem) {
    static std::atomic<int> counter{0};
    // Pid and counter together separate parallel test programs and several folders in one program;
    // removing first clears what an earlier process with the same pid may have left.
    path = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() {
    // The overload with an error code reports a failed removal there instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
