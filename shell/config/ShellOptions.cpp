/*
 * Turns the command line into a ShellOptions value without acting on it. Parse walks the words
 * left to right; an option that takes a value also consumes the next word, and the first error
 * ends the walk with a message and no options. Repeating an option replaces its earlier value,
 * except that --set collects its pairs in order. Numbers and on/off words are checked here, while
 * texts such as the server address, log level and --set pairs are stored as given.
 */
#include "shell/config/ShellOptions.h"

#include <charconv>
#include <cmath>

namespace {

// Accepts the text only if all of it is a finite number above zero: "10s" stops before the end,
// "inf" is not finite and "0" is not positive. out may be changed even when this returns false, as
// with "-5", so callers must not use it then.
bool ParseSeconds(const std::string& text, double& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out) && out > 0;
}

// Writes out only after the checks pass, so a refused value leaves the caller's scale alone. Both
// limits are allowed: "0.5" and "4" pass, "4.1" does not.
bool ParseScale(const std::string& text, float& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    float value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
    if (value < ShellOptions::minScale || value > ShellOptions::maxScale) return false;
    out = value;
    return true;
}

}  // namespace

// Limits and defaults are written out as plain text, not taken from the constants. Changing
// minScale, maxScale, defaultScale or idleTimeoutSeconds means changing this text too, and for the
// scale limits also the message in Parse.
const char* ShellOptions::Usage() {
    return "usage: college [options]\n"
           "  --config FILE            settings file (default config/demo.json, else the installed\n"
           "                           ../share/college/demo.json beside the program)\n"
           "  --server URL             course server base address (overrides baseApiPath)\n"
           "  --ca-file FILE           extra CA certificate for the geolocation service\n"
           "  --geolocation-host HOST  geolocation service host[:port]\n"
           "  --set NAME=VALUE         override any setting of the settings file\n"
           "  --fb-session on|off      whether the simulated Facebook holds a session at start\n"
           "  --data-dir DIR           folder of the stored settings\n"
           "  --trace FILE             write every outside effect as JSON lines\n"
           "  --headless               run without a window (default when there is no display)\n"
           "  --window                 open a window (default with a display)\n"
           "  --script FILE|-          run a script of commands (headless)\n"
           "  --screenshots DIR        folder for relative screenshot paths\n"
           "  --scale N                pixels per unit of the window and screenshots, 0.5 to 4 (default 2)\n"
           "  --narrate                print a readable account of each script step\n"
           "  --verbose                print log lines at info level too (--log-level info)\n"
           "  --log-file FILE          append the log's lines to FILE, with their time\n"
           "  --log-level LEVEL        least level logged: debug, info, warning (default) or error\n"
           "  --idle-timeout SECONDS   bound of wait-idle without its own (default 10)\n"
           "  --http-timeout SECONDS   bound of one HTTP transfer (default 30)\n"
           "  --features               print what this build has (headless, renderer, window)\n"
           "  --version                the app's version\n"
           "  --help                   this text\n";
}

// Starting from a std::string makes the joins string additions; two plain literals could not be
// added.
std::string ShellOptions::VersionLine() { return std::string("college ") + COLLEGE_VERSION + "\n"; }

// Help, version and features are only recorded, and the walk goes on, so "--help --bogus" is still
// an error.
ShellOptions::ParseResult ShellOptions::Parse(const std::vector<std::string>& arguments) {
    ShellOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Stays bound to the option's own word after value() moves i on, so messages name the
        // option and not its value.
        const std::string& arg = arguments[i];
        // Takes the next word whatever it looks like: in "--config --headless", "--headless"
        // becomes the file name. Moving i here keeps the loop from reading that word again as an
        // option.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= arguments.size()) return false;
            out = arguments[++i];
            return true;
        };
        std::string v;
        auto missing = [&] { return ParseResult{std::nullopt, arg + " needs a value"}; };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--features") {
            options.features = true;
        } else if (arg == "--headless") {
            // Shares one field with --window, so the later of the two wins.
            options.mode = ShellMode::headless;
        } else if (arg == "--window") {
            options.mode = ShellMode::window;
        } else if (arg == "--narrate") {
            options.narrate = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--config") {
            // Written straight into the field, where an empty path has the same meaning as no
            // --config.
            if (!value(options.configPath)) return missing();
        } else if (arg == "--server") {
            if (!value(v)) return missing();
            // The optional fields record that an option was given at all, so an empty server
            // address is still different from none.
            options.server = v;
        } else if (arg == "--ca-file") {
            if (!value(v)) return missing();
            options.caFile = v;
        } else if (arg == "--geolocation-host") {
            if (!value(v)) return missing();
            options.geolocationHost = v;
        } else if (arg == "--data-dir") {
            if (!value(v)) return missing();
            if (v.empty()) return {std::nullopt, "--data-dir needs a folder"};
            options.dataDir = v;
        } else if (arg == "--trace") {
            if (!value(v)) return missing();
            if (v.empty()) return {std::nullopt, "--trace needs a file"};
            options.tracePath = v;
        } else if (arg == "--log-file") {
            if (!value(v)) return missing();
            if (v.empty()) return {std::nullopt, "--log-file needs a file"};
            options.logFile = v;
        } else if (arg == "--log-level") {
            if (!value(v)) return missing();
            options.logLevel = v;
        } else if (arg == "--script") {
            if (!value(v)) return missing();
            if (v.empty()) return {std::nullopt, "--script needs a file or -"};
            // "-" is stored like any file name; its meaning is left to whoever opens the script.
            options.scriptPath = v;
        } else if (arg == "--screenshots") {
            if (!value(v)) return missing();
            if (v.empty()) return {std::nullopt, "--screenshots needs a folder"};
            options.screenshotDir = v;
        } else if (arg == "--fb-session") {
            if (!value(v)) return missing();
            if (v != "on" && v != "off") return {std::nullopt, "--fb-session takes on or off, not \"" + v + "\""};
            options.facebookSession = v == "on";
        } else if (arg == "--set") {
            if (!value(v)) return missing();
            auto eq = v.find('=');
            // Splits at the first '=' only, so "googleScopes=a=b" sets googleScopes to "a=b".
            // "NAME=" gives an empty value, while "=x" has no name and is refused.
            if (eq == std::string::npos || eq == 0) return {std::nullopt, "--set takes NAME=VALUE"};
            // Pairs are kept in order, repeats included; names and values are not checked at this
            // point.
            options.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (arg == "--scale") {
            if (!value(v)) return missing();
            if (!ParseScale(v, options.scale))
                return {std::nullopt, "--scale takes a number from 0.5 to 4 (pixels per unit), not \"" + v + "\""};
        } else if (arg == "--http-timeout") {
            if (!value(v)) return missing();
            // Parsed into a local because the field is an optional, which should get a value only
            // once the number is accepted.
            double seconds = 0;
            if (!ParseSeconds(v, seconds))
                return {std::nullopt, "--http-timeout takes a positive number of seconds, not \"" + v + "\""};
            options.httpTimeoutSeconds = seconds;
        } else if (arg == "--idle-timeout") {
            if (!value(v)) return missing();
            // May leave a refused number in options, which does no harm because the error return
            // drops them.
            if (!ParseSeconds(v, options.idleTimeoutSeconds))
                return {std::nullopt, "--idle-timeout takes a positive number of seconds, not \"" + v + "\""};
        } else {
            // Also reached by stray words and by the "--scale=3" form, since names are compared
            // whole and values must be separate words.
            return {std::nullopt, "unknown option \"" + arg + "\""};
        }
    }
    return {options, {}};
}
