#pragma once
// A private virtual X display (Xvfb) for running the window where there is no screen:
// tests and the idle benchmark. It starts Xvfb on a free display number, points
// DISPLAY at it and stops it (by its process id) when destroyed.

#include <string>
#include <sys/types.h>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool IsInstalled();
    // Starts the server and sets DISPLAY; false (with the reason in Error()) when it
    // could not start within a few seconds.
    bool Start(int width = 1400, int height = 1400);
    void Stop();

    const std::string& Display() const { return display; }
    const std::string& Error() const { return error; }

private:
    pid_t pid = -1;
    std::string display;
    std::string previousDisplay;
    bool hadDisplay = false;
    std::string error;
};
