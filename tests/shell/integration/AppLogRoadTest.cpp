// The app's own log: --log-file and the logLevel setting, against a real college-server,
// with the user's data kept out of every line.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/integration/ServerRoad.h"

namespace {

// Runs the college binary with a log file through a scripted sign-in and a change of phone number,
// then reads the log back line by line. The stem of a run names its data folder, so runs with
// different stems share no stored state; Lines and AnyHolds turn the file into simple text
// searches. The tests check which levels are kept, the shape of each line, that personal data
// stays out, and that bad log options end the run with exit code 2.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool AnyHolds(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class AppLogRoad : public ServerRoad<AppLogRoad> {
public:
    static constexpr const char* serverStem = "college-log-server";

protected:
    CollegeRun Run(const std::string& stem, const std::string& script, std::vector<std::string> more) {
        auto args = server->AppArguments(folder.Path() / (stem + "-data"), std::move(more));
        return RunCollegeNamed(folder.Path(), stem, "offerwall content * hold\n" + script, args);
    }

    TempFolder folder{"college-log-road"};
};

// Signs in (the server sends the user's e-mail and number in the profile), types a new
// number and saves it.
const std::string road =
    "fb-account fb-1001\nwait-idle\nfb-login ok\ntap FacebookLoginButton\nwait-idle\n"
    "tap ProfileButton\nwait-idle\nexpect-screen Profile\ntap MobileEditButton\n"
    "type MobileInput +201055566677\ntap MobileSubmitButton\nwait-idle\nexpect-text UserNumber +201055566677\n";

TEST_F(AppLogRoad, TheFileHoldsTheChosenLevelsWithTheirTimeAndNoPersonalData) {
    struct Case {
        const char* level;
        bool infoKept;
    };
    // The level is a threshold: info lines pass at debug and info and are dropped at warning and
    // error.
    const Case cases[] = {{"debug", true}, {"info", true}, {"warning", false}, {"error", false}};
    // A UTC time with milliseconds, one of the four level names, then the message.
    const std::regex stamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (debug|info|warning|error) .*)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const auto logFile = folder.Path() / (std::string(c.level) + ".log");
        auto run = Run(c.level, road, {"--log-file", logFile.string(), "--log-level", c.level});
        ASSERT_EQ(run.exitCode, 0) << run.Output();
        const auto lines = Lines(logFile);
        EXPECT_EQ(AnyHolds(lines, "Sign-in: session token received"), c.infoKept);
        for (const auto& line : lines) {
            EXPECT_TRUE(std::regex_match(line, stamped)) << line;
            if (!c.infoKept) {
                EXPECT_EQ(line.find(" info "), std::string::npos) << line;
            }
        }
        // Standard error is searched as one long entry beside the log's lines: the typed number,
        // the number and e-mail from the profile and bearer values may be in neither.
        for (const auto& output : {lines, std::vector<std::string>{run.err}}) {
            EXPECT_FALSE(AnyHolds(output, "+201055566677"));
            EXPECT_FALSE(AnyHolds(output, "+201001234567"));
            EXPECT_FALSE(AnyHolds(output, "ahmed.hassan@example.com"));
            EXPECT_FALSE(AnyHolds(output, "Bearer "));
        }
    }
}

TEST_F(AppLogRoad, TheSettingsFileLevelAppliesAndBadLogOptionsAreRefused) {
    const auto logFile = folder.Path() / "setting.log";
    // The level comes from the logLevel setting alone, without --log-level.
    auto run = Run("setting", road, {"--log-file", logFile.string(), "--set", "logLevel=info"});
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    EXPECT_TRUE(AnyHolds(Lines(logFile), "Sign-in: profile loaded"));

    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    // An unknown level, a level in the wrong case, a log file in a folder that does not exist, and
    // an option without its value.
    const Bad bad[] = {
        {{"--log-level", "loud"}, "must be debug, info, warning or error"},
        {{"--set", "logLevel=Info"}, "must be debug, info, warning or error"},
        {{"--log-file", (folder.Path() / "missing-folder" / "app.log").string()}, "cannot write the log file"},
        {{"--log-file"}, "--log-file needs a value"},
    };
    for (const auto& b : bad) {
        auto refused = Run("bad", "wait-idle\n", b.args);
        EXPECT_EQ(refused.exitCode, 2) << refused.Output();
        EXPECT_NE(refused.err.find(b.message), std::string::npos) << refused.Output();
    }
}

}  // namespace
