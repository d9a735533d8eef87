/*
 * Turns the command line into one run of the app and gives back its exit code. ShellMain parses
 * the options, answers the informational ones, builds the settings, chooses between a window and
 * headless, and parses the script, all before AppHost starts, so bad input is refused without
 * starting the app. The started host then goes either to the window's run function or to
 * RunHeadless, which drives it through a ScriptDriver. Helpers report failure by returning false
 * and filling an error text, and ShellMain prints it to stderr.
 */
#include "shell/ShellMain.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/settings/FileSettingsStore.h"
#include "platform/system/MemoryUse.h"
#include "shell/AppHost.h"
#include "shell/config/AppConfigFile.h"
#include "shell/config/ShellOptions.h"
#include "shell/headless/ScriptDriver.h"
#include "shell/headless/ScriptParser.h"
#include "shell/headless/Screenshotter.h"
#include "shell/trace/Narrator.h"
#ifdef COLLEGE_WITH_RENDERER
#include "shell/render/CairoScreenshotter.h"
#endif

namespace {

// Also used when the host fails to start. A failed hand-over to the window program returns 1
// instead.
constexpr int exitBadInput = 2;

// Reads the whole script into memory, with "-" meaning standard input up to its end. The text is
// changed only on success, the error only on failure.
bool ReadScript(const std::string& path, std::string& text, std::string& error) {
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot read the script " + path;
            return false;
        }
        // An empty file sets the buffer's fail bit, yet str() still gives an empty text and the
        // read counts as a success.
        buffer << in.rdbuf();
    }
    text = buffer.str();
    return true;
}

// The settings file in effect: the given one, the working folder's config/demo.json, or
// the installed copy in share/college/ beside the program's bin/.
std::string ConfigPath(const ShellOptions& options) {
    // A path given by the user is returned unchecked, so a mistyped one is not silently replaced
    // by one of the fallbacks.
    if (!options.configPath.empty()) return options.configPath;
    const std::filesystem::path local = "config/demo.json";
    std::error_code ec;
    if (std::filesystem::is_regular_file(local, ec)) return local.string();
    // The link names the running program wherever it was started from. Two steps up from
    // /usr/bin/college is /usr, which gives /usr/share/college/demo.json.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto installed = self.parent_path().parent_path() / "share" / "college" / "demo.json";
        if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
    }
    // With neither file found, the loader still gets the local path to try.
    return local.string();
}

// Settings file, then the named options, then --set in order.
bool MakeConfig(const ShellOptions& options, AppConfig& config, std::string& error) {
    auto loaded = AppConfigFile::Load(ConfigPath(options));
    if (!loaded.config) {
        error = loaded.error;
        return false;
    }
    config = *loaded.config;
    // Every override goes through the same Apply as --set, and a refusal is prefixed with the
    // option the user typed. On failure config may already hold the earlier overrides.
    auto apply = [&](const char* name, const std::string& value, const char* option) {
        std::string why;
        if (AppConfigFile::Apply(config, name, value, &why)) return true;
        error = std::string(option) + ": " + why;
        return false;
    };
    if (options.server && !apply("baseApiPath", *options.server, "--server")) return false;
    if (options.caFile && !apply("geolocationCaFile", *options.caFile, "--ca-file")) return false;
    if (options.geolocationHost && !apply("geolocationHost", *options.geolocationHost, "--geolocation-host")) return false;
    // The outer test asks whether the option was given, the inner one for its value, so an
    // explicit "off" still overrides the settings file.
    if (options.facebookSession && !apply("facebookSessionAtStart", *options.facebookSession ? "true" : "false", "--fb-session"))
        return false;
    if (options.logLevel && !apply("logLevel", *options.logLevel, "--log-level")) return false;
    // These come last, so a --set of logLevel is applied after --log-level.
    for (const auto& [name, value] : options.settings)
        if (!apply(name.c_str(), value, "--set")) return false;
    // The invitation link is built from these two as they stand: a plain host name each,
    // also when the settings file leaves them out.
    const std::string domain = config.dynamicLinkDomain, host = config.deepLinkHost;
    // Each value is applied to its own setting, to pass through Apply's check. Copies are handed
    // over because Apply gets the value by reference while it may be writing that same field.
    if (!apply("dynamicLinkDomain", domain, "settings") || !apply("deepLinkHost", host, "settings")) return false;
    // An empty name means no CA file was set and skips the check. A folder of that name is
    // refused, as it is not a regular file.
    if (!config.geolocationCaFile.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(config.geolocationCaFile, ec)) {
            error = "the CA file " + config.geolocationCaFile + " does not exist";
            return false;
        }
    }
    return true;
}

// A variable that is set but empty counts as no display.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

int RunHeadless(AppHost& host, const ShellOptions& options, const std::vector<ScriptCommand>& commands) {
    ScriptDriverSettings driverSettings;
    driverSettings.idleTimeoutSeconds = options.idleTimeoutSeconds;
    if (options.screenshotDir) driverSettings.screenshotDir = *options.screenshotDir;
    ScriptDriver driver(host.GetEngine(), host.MakeScriptHooks(), driverSettings, std::cout, std::cerr);
    std::unique_ptr<Screenshotter> screenshotter;
#ifdef COLLEGE_WITH_RENDERER
    screenshotter = std::make_unique<CairoScreenshotter>(options.scale, host.System(),
                                                         [&host] { return host.ToastTime(); });
#endif
    // In a build without the renderer this hands the driver a null pointer.
    driver.SetScreenshotter(screenshotter.get());
    // No frame runs before the script: its first lines can still set up the simulated
    // services (a Facebook session, an account) before their set-up completes.
    if (!options.scriptPath) {
        // Without a script: start, settle, report where the app stands.
        std::string why;
        // The report goes to stdout even when the wait fails, so the screen the app was stuck on
        // is known. The reason follows on stderr with exit code 1.
        bool idle = driver.WaitIdle(options.idleTimeoutSeconds, &why);
        std::cout << "college: on screen \"" << host.CurrentScreenName() << "\" after " << driver.FramesRun() << " frames\n";
        if (!idle) {
            std::cerr << "college: " << why << "\n";
            return 1;
        }
        return 0;
    }
    return driver.Run(commands);
}

}  // namespace

int ShellMain(const std::vector<std::string>& arguments, const WindowSupport& window) {
    KeepFreedMemoryShort();
    auto parsed = ShellOptions::Parse(arguments);
    if (!parsed.options) {
        std::cerr << "college: " << parsed.error << "\n" << ShellOptions::Usage();
        return exitBadInput;
    }
    const ShellOptions& options = *parsed.options;
    // Help, version and features are answered before the settings file is read, so they work
    // without one.
    if (options.help) {
        std::cout << ShellOptions::Usage();
        return 0;
    }
    if (options.version) {
        std::cout << ShellOptions::VersionLine();
        return 0;
    }
    if (options.features) {
        std::cout << "headless";
#ifdef COLLEGE_WITH_RENDERER
        std::cout << " renderer";
#endif
        // canHandOver is tested before it is called because calling an empty std::function throws.
        if (window.run || (window.canHandOver && window.canHandOver())) std::cout << " window";
        std::cout << "\n";
        return 0;
    }

    AppConfig config;
    std::string error;
    if (!MakeConfig(options, config, error)) {
        std::cerr << "college: " << error << "\n";
        return exitBadInput;
    }

    // Automatic mode becomes headless when there is no display. With a display and --script but no
    // --headless, the next test refuses the run instead of switching modes by itself.
    bool headless = options.mode == ShellMode::headless || (options.mode == ShellMode::automatic && !HasDisplay());
    if (options.scriptPath && !headless) {
        std::cerr << "college: --script runs headless; add --headless\n";
        return exitBadInput;
    }
    if (!headless && !window.run) {
        if (window.canHandOver && window.canHandOver()) {
            // On success this call does not return, as the process has been replaced. The lines
            // below it run only on failure.
            std::string why = window.handOver(arguments);
            std::cerr << "college: cannot open the window: " << why << "\n";
            return 1;
        }
        // A window asked for by name is an error here, while automatic mode falls back to
        // headless.
        if (options.mode == ShellMode::window) {
            std::cerr << "college: this build has no window; run with --headless\n";
            return exitBadInput;
        }
        headless = true;
    }

    std::vector<ScriptCommand> commands;
    if (options.scriptPath) {
        std::string text;
        if (!ReadScript(*options.scriptPath, text, error)) {
            std::cerr << "college: " << error << "\n";
            return exitBadInput;
        }
        auto script = ScriptParser::Parse(text);
        if (script.error) {
            std::cerr << "college: script " << *options.scriptPath << ", " << *script.error << "\n";
            return exitBadInput;
        }
        commands = std::move(script.commands);
    }

    AppHostSettings hostSettings;
    hostSettings.config = config;
    hostSettings.dataDir = options.dataDir ? *options.dataDir : FileSettingsStore::DefaultDataDir();
    hostSettings.tracePath = options.tracePath;
    hostSettings.verbose = options.verbose;
    hostSettings.logFile = options.logFile;
    hostSettings.narrate = options.narrate;
    hostSettings.httpTimeoutSeconds = options.httpTimeoutSeconds;
    hostSettings.pixelScale = options.scale;
    hostSettings.windowed = !headless;

    AppHost host;
    if (!host.Start(hostSettings, &error)) {
        std::cerr << "college: " << error << "\n";
        return exitBadInput;
    }
    // The test above leaves a windowed run only when window.run is set, so the call cannot hit an
    // empty function.
    if (!headless) return window.run(host, options);
    return RunHeadless(host, options, commands);
}
