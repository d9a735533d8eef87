// The demo's walk fitted to larger text, headless against a fresh college-server, at the
// reader's two sizes: every step passes and every tap lands on what it aims at.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/integration/Processes.h"

namespace {

class LargerTextWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(LargerTextWalk, TheWholeWalkPassesAndEveryTapLandsOnItsTarget) {
    TempFolder folder("college-larger-walk");
    ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(folder.Path(), &error)) << error;
    const std::string script = ReadText(std::string(COLLEGE_SOURCE_DIR) + "/scripts/walkthrough-larger-text.script");
    ASSERT_FALSE(script.empty());
    CollegeRun run = RunCollege(folder.Path(), script,
                                server.AppArguments(folder.Path() / "data", {"--screenshots", (folder.Path() / "shots").string(), "--set",
                                                                              std::string("fontScale=") + GetParam()}),
                                std::chrono::seconds(60));
    ASSERT_TRUE(run.exitCode.has_value()) << "the walk had to be killed\n" << run.err;
    EXPECT_EQ(*run.exitCode, 0) << run.out << run.err;
    // A tap that lands on something else (a grown row over a button) is noted, not failed.
    EXPECT_EQ(run.out.find("note: the tap on"), std::string::npos) << run.out;
    EXPECT_FALSE(run.Requests("/api/college/purchase_lesson/").empty()) << "the walk got as far as buying a lesson";
}

// The walk's lines without comments, and without the scrolls the larger-text walk adds.
std::vector<std::string> Steps(const std::string& script) {
    std::vector<std::string> steps;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#' && line.rfind("scroll-to ", 0) != 0) steps.push_back(line);
    return steps;
}

// The larger-text walk is the stock walk with a scroll before each tap and typing: when
// one changes, so must the other.
TEST(LargerTextWalkScript, FollowsTheStockWalkStepForStep) {
    const std::string source = COLLEGE_SOURCE_DIR;
    const std::string stock = ReadText(source + "/scripts/walkthrough.script");
    const std::string larger = ReadText(source + "/scripts/walkthrough-larger-text.script");
    ASSERT_FALSE(stock.empty());
    EXPECT_EQ(Steps(larger), Steps(stock));
    std::istringstream lines(larger);
    std::string previous;
    for (std::string line; std::getline(lines, line); previous = line)
        if (line.rfind("tap ", 0) == 0 || line.rfind("type ", 0) == 0) {
            std::istringstream words(line);
            std::string op, target;
            words >> op >> target;
            EXPECT_EQ(previous, "scroll-to " + target) << "before: " << line;
        }
}

INSTANTIATE_TEST_SUITE_P(FontScales, LargerTextWalk, ::testing::Values("1.3", "2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "2" ? "x20" : "x13";
                         });

}  // namespace
