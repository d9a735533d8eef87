#pragma once
// A private virtual X display (Xvfb) for running the window where there is no screen:
// tests and the idle benchmark. It starts Xvfb on a free display number, points
// DISPLAY at it and stops it (by its process id) when destroyed.

#include <string>

#include "platform/process/ReportingDaemon.h"

class XvfbServer {
public:
    static bool IsInstalled();
    // Starts the server and sets DISPLAY; false (with the reason in Error()) when it
    // could not start within a few seconds.
    bool Start(int width = 1400, int height = 1400);
    void Stop();

    const std::string& Display() const { return display; }
    const std::string& Error() const { return daemon.Error(); }

private:
    ReportingDaemon daemon;
    std::string display;
};
