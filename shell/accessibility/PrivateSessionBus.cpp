/*
 * Launches dbus-daemon through the shared daemon wrapper, takes the address it reports and points
 * DBUS_SESSION_BUS_ADDRESS at it; IsInstalled is a separate probe that Start does not call, so a
 * caller wanting a precise reason asks it first.
 */
#include "shell/accessibility/PrivateSessionBus.h"

#include <unistd.h>

namespace {
constexpr const char* busLauncherService = "/usr/share/dbus-1/services/org.a11y.Bus.service";
}

bool PrivateSessionBus::IsInstalled(std::string* missing) {
    if (FindOnPath("dbus-daemon").empty()) {
        if (missing) *missing = "dbus-daemon is not on PATH (./run setup installs dbus)";
        return false;
    }
    // The bus daemon reads this service file to start the accessibility bus on demand, so the file
    // is checked rather than a running launcher.
    if (access(busLauncherService, R_OK) != 0) {
        if (missing) *missing = "at-spi-bus-launcher is not installed (./run setup installs at-spi2-core)";
        return false;
    }
    return true;
}

bool PrivateSessionBus::Start() {
    // The daemon writes its address once it accepts connections.
    if (!daemon.Start("dbus-daemon", {"--session", "--nofork", "--nosyslog", std::string("--print-address=") + ReportingDaemon::pipeArgument},
                      "dbus-daemon did not report an address"))
        return false;
    address = daemon.Line();
    daemon.PointAt("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

void PrivateSessionBus::Stop() {
    daemon.Stop();
    address.clear();
}
