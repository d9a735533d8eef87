/*
 * Starts Xvfb through the daemon helper and builds the display name from the line it reports: "5"
 * becomes ":5".
 */
#include "shell/window/XvfbServer.h"

bool XvfbServer::IsInstalled() { return !FindOnPath("Xvfb").empty(); }

bool XvfbServer::Start(int width, int height) {
    // The defaults give "1400x1400x24", the last number being the colour depth.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Xvfb writes its display number once it accepts connections.
    if (!daemon.Start("Xvfb", {"-displayfd", ReportingDaemon::pipeArgument, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                      "Xvfb did not report a display"))
        return false;
    display = ":" + daemon.Line();
    daemon.PointAt("DISPLAY", display);
    return true;
}

void XvfbServer::Stop() {
    daemon.Stop();
    display.clear();
}
