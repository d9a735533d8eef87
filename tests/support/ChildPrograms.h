#pragma once
// Outside programs the test fixtures run (server tools, key makers), and the watchdog
// that tidies up after a fixture's long-lived server even when the test program crashes.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProgramRun {
    std::vector<std::string> arguments {};    // the program first, found on PATH
    std::string workFolder {};                // empty: this program's
    std::string logPath {};                   // standard output and error appended here...
    std::string* output = nullptr;            // ...or captured here instead
    std::string stdinPath = "/dev/null";
    std::vector<std::string> environment {};  // NAME=value added to the child's
};

// Runs the program and waits: its exit code, 128 when a signal ended it, -1 when it could
// not be started (127 when it was not found, 126 when its work folder is missing).
int RunProgram(const ProgramRun& run);

// A forked helper that waits on a pipe only this program holds; when the pipe closes (this
// program finished or died) it runs `cleanUp` and then removes `folder`.
class Watchdog {
public:
    Watchdog() = default;
    ~Watchdog() { Finish(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool Start(const std::string& folder, std::function<void()> cleanUp);
    bool Started() const { return pipeEnd >= 0; }
    // Lets the helper clean up now and waits until it has.
    void Finish();

private:
    int pipeEnd = -1;
    pid_t pid = -1;
};
