// college, the small front: it answers --help, --version and bad command lines itself and
// hands every other run to college-app beside it. Copied alone into a folder, it must
// still answer those, which shows it does so without the app's program or libraries.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/shell/integration/Processes.h"

namespace {

struct FrontRun {
    std::optional<int> exitCode;
    std::string out, err;
};

FrontRun RunFront(const std::filesystem::path& program, const std::filesystem::path& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program.string());
    ChildProcess child;
    std::string error;
    FrontRun run;
    if (!child.Start(arguments, folder / "out.txt", folder / "err.txt", &error)) {
        ADD_FAILURE() << error;
        return run;
    }
    run.exitCode = child.Wait(std::chrono::seconds(20));
    run.out = ReadText(folder / "out.txt");
    run.err = ReadText(folder / "err.txt");
    return run;
}

TEST(FrontProgram, AnswersItselfAndHandsEveryOtherRunToTheApp) {
    TempFolder folder("college-front");
    const std::filesystem::path alone = folder.Path() / "college";
    std::filesystem::copy_file(COLLEGE_BINARY, alone);
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        int exitCode;
        const char* out;  // expected in the standard output
        const char* err;  // expected in the standard error
    } cases[] = {
        {"help", {"--help"}, 0, "usage: college [options]", ""},
        {"version", {"--version"}, 0, "college " COLLEGE_VERSION "\n", ""},
        {"help after other options", {"--headless", "--fb-session", "on", "-h"}, 0, "--version", ""},
        {"unknown option", {"--bogus"}, 2, "", "unknown option \"--bogus\""},
        {"missing value", {"--server"}, 2, "", "--server needs a value"},
        {"bad value", {"--scale", "9"}, 2, "", "--scale takes a number from 0.5 to 4"},
        // Everything else is the app's: alone, the front says it cannot start it.
        {"a run", {"--headless", "--features"}, 1, "", "cannot start"},
    };
    for (const auto& c : cases) {
        const FrontRun run = RunFront(alone, folder.Path(), c.arguments);
        ASSERT_TRUE(run.exitCode) << c.label;
        EXPECT_EQ(*run.exitCode, c.exitCode) << c.label << "\n" << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.label << "\n" << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.label << "\n" << run.err;
    }

    // Beside college-app, a run that is not answered by the front reaches the app.
    const FrontRun features = RunFront(COLLEGE_BINARY, folder.Path(), {"--features"});
    ASSERT_TRUE(features.exitCode);
    EXPECT_EQ(*features.exitCode, 0) << features.err;
    EXPECT_NE(features.out.find("headless"), std::string::npos) << features.out;
}

}  // namespace
