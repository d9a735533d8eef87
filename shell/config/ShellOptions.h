#pragma once
// The command line of `college`.
//
//   college [--config FILE] [--server URL] [--ca-file FILE] [--geolocation-host HOST]
//           [--data-dir DIR] [--trace FILE] [--set NAME=VALUE]... [--fb-session on|off]
//           [--headless | --window] [--script FILE|-] [--screenshots DIR]
//           [--scale N] [--narrate] [--verbose] [--log-file FILE] [--log-level LEVEL]
//           [--idle-timeout SECONDS] [--http-timeout SECONDS] [--features] [--version] [--help]

#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class ShellMode { automatic, headless, window };

struct ShellOptions {
    // Empty: config/demo.json under the working folder, else the installed
    // share/college/demo.json beside the executable's bin/.
    std::string configPath;
    std::optional<std::string> server;
    std::optional<std::string> caFile;
    std::optional<std::string> geolocationHost;
    std::optional<bool> facebookSession;
    std::vector<std::pair<std::string, std::string>> settings;  // --set, in order
    std::optional<std::string> dataDir;
    std::optional<std::string> tracePath;
    ShellMode mode = ShellMode::automatic;
    std::optional<std::string> scriptPath;  // "-" reads standard input
    std::optional<std::string> screenshotDir;
    bool narrate = false;
    bool verbose = false;
    std::optional<std::string> logFile;   // log lines are appended there as well
    std::optional<std::string> logLevel;  // the logLevel setting, checked with the others
    double idleTimeoutSeconds = 10;  // bound of wait-idle without its own bound
    std::optional<double> httpTimeoutSeconds;  // bound of one HTTP transfer; the client's own when none
    // Pixels per logical unit of the window and the screenshots (360 x 640 units).
    float scale = defaultScale;
    static constexpr float defaultScale = 2;
    static constexpr float minScale = 0.5f;
    static constexpr float maxScale = 4;
    bool help = false;
    bool version = false;
    bool features = false;  // print what this build has and stop

    struct ParseResult;
    static ParseResult Parse(const std::vector<std::string>& arguments);
    static const char* Usage();
    // "college VERSION\n".
    static std::string VersionLine();
};

struct ShellOptions::ParseResult {
    std::optional<ShellOptions> options;
    std::string error;
};
