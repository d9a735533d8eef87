#pragma once
// A private D-Bus session bus for running the accessibility bridge where there is none:
// tests and benchmarks. It starts dbus-daemon on a fresh socket, points
// DBUS_SESSION_BUS_ADDRESS at it and stops it (by its process id) when destroyed. The
// accessibility bus behind it (at-spi-bus-launcher) is started by the daemon on first
// use and ends with it.

#include <string>

#include "platform/process/ReportingDaemon.h"

class PrivateSessionBus {
public:
    // dbus-daemon is on PATH and the accessibility bus can be started through it.
    static bool IsInstalled(std::string* missing = nullptr);
    bool Start();
    void Stop();

    const std::string& Address() const { return address; }
    const std::string& Error() const { return daemon.Error(); }

private:
    ReportingDaemon daemon;
    std::string address;
};
