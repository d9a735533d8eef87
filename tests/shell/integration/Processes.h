#pragma once
// The programs under test as child processes: college-server on free loopback ports
// with a fresh database, and college runs with a script, each bounded in time.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

// A child whose standard output and error go to files.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& stdoutFile,
               const std::filesystem::path& stderrFile, std::string* error);
    bool Running();
    // Exit code, or none when it had to be killed after the time ran out (or died of a signal).
    std::optional<int> Wait(std::chrono::milliseconds limit);
    void Stop();  // SIGTERM, then SIGKILL if it lingers
    pid_t Pid() const { return pid; }
    // Its peak resident memory in kB, once it has ended.
    long PeakKb() const { return peakKb; }

private:
    pid_t pid = -1;
    std::optional<int> status;
    long peakKb = 0;
};

std::string ReadText(const std::filesystem::path& path);

class ServerProcess {
public:
    // Starts college-server in `folder` with the demo settings or the given file; false with
    // a message when it does not get ready.
    bool Start(const std::filesystem::path& folder, std::string* error, const std::string& config = {});
    void Stop() { child.Stop(); }

    int port = 0;
    int tlsPort = 0;
    std::string certificate;
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }
    // What points a college run at this server (course API, geolocation, its certificate)
    // with its data in `dataDir`, then `more`.
    std::vector<std::string> AppArguments(const std::filesystem::path& dataDir, std::vector<std::string> more = {}) const {
        std::vector<std::string> arguments = {"--server", BaseUrl(), "--geolocation-host", "127.0.0.1:" + std::to_string(tlsPort),
                                              "--ca-file", certificate, "--data-dir", dataDir.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

private:
    ChildProcess child;
};

struct CollegeRun {
    std::optional<int> exitCode;  // none: it had to be killed
    std::string out;
    std::string err;
    std::vector<nlohmann::json> trace;
    std::chrono::milliseconds took{0};
    long peakKb = 0;  // peak resident memory

    std::vector<nlohmann::json> OfKind(const std::string& kind) const;
    // Requests whose address contains the text.
    std::vector<nlohmann::json> Requests(const std::string& urlPart) const;
    std::vector<std::string> Toasts() const;
    // Everything the run printed, for failure messages.
    std::string Output() const { return "--- stdout\n" + out + "--- stderr\n" + err; }
};

// Runs college headless with the demo settings, the given script and extra arguments.
CollegeRun RunCollege(const std::filesystem::path& folder, const std::string& script, std::vector<std::string> arguments,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));
// The same with its files named after `stem` in `folder` (the trace is stem + ".jsonl").
CollegeRun RunCollegeNamed(const std::filesystem::path& folder, const std::string& stem, const std::string& script,
                           std::vector<std::string> arguments, std::chrono::milliseconds limit = std::chrono::seconds(20));

// A folder under the temporary directory, removed when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& stem);
    ~TempFolder();
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};
