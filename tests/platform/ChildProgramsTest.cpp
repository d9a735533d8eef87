// The fixtures' way of running outside programs and of cleaning up after them.

#include "tests/support/ChildPrograms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns an empty string when no folder could be made, which callers must check before building
// paths from it.
std::string MakeFolder()
{
    // A writable array and not a literal pointer, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/college-child-XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
}

TEST(ChildPrograms, RunProgramReportsHowTheProgramEndedAndWhatItSaid)
{
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/input") << "from the file";
    struct Case {
        const char* name;
        ProgramRun run;
        int code;
        std::optional<std::string> output;  // none: not captured
    };
    // Shared by the capturing cases through a pointer, so it has to outlive the table and be
    // emptied before each run.
    std::string captured;
    // Failures to launch have codes of their own: 127 for a missing program and 126 for a missing
    // work folder. A program ended by a signal gives plain 128, without the signal's number added.
    const Case cases[] = {
        {"exit code", {.arguments = {"sh", "-c", "exit 3"}}, 3, std::nullopt},
        {"both streams captured", {.arguments = {"sh", "-c", "echo out; echo err >&2"}, .output = &captured}, 0,
            "out\nerr\n"},
        {"standard input from a file", {.arguments = {"cat"}, .output = &captured, .stdinPath = folder + "/input"}, 0,
            "from the file"},
        {"environment added", {.arguments = {"sh", "-c", "printf %s \"$EXTRA\""}, .output = &captured,
            .environment = {"EXTRA=seen"}}, 0, "seen"},
        {"work folder", {.arguments = {"pwd"}, .workFolder = folder, .output = &captured}, 0, folder + "\n"},
        {"no such program", {.arguments = {"college-no-such-program"}, .logPath = folder + "/log"}, 127, std::nullopt},
        {"no such work folder", {.arguments = {"true"}, .workFolder = folder + "/missing"}, 126, std::nullopt},
        {"ended by a signal", {.arguments = {"sh", "-c", "kill -9 $$"}}, 128, std::nullopt},
    };
    for (const auto& c : cases) {
        captured.clear();
        EXPECT_EQ(RunProgram(c.run), c.code) << c.name;
        if (c.output) {
            EXPECT_EQ(captured, *c.output) << c.name;
        }
    }
    // Without a capture the output is appended to the log.
    const std::string log = folder + "/log";
    ASSERT_EQ(RunProgram({.arguments = {"echo", "one"}, .logPath = log}), 0);
    ASSERT_EQ(RunProgram({.arguments = {"echo", "two"}, .logPath = log}), 0);
    std::ifstream in(log);
    std::string first, second;
    // The missing-program case above named this same log, so finding "one" on the first line also
    // shows that it left no line there.
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first + " " + second, "one two");
    std::filesystem::remove_all(folder);
}

// Polls every 10 milliseconds and returns as soon as the path is gone. The steady clock keeps the
// limit unaffected by changes to the system time.
bool GoneWithin(const std::string& path, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ChildPrograms, WatchdogCleansUpOnFinishAndWhenItsOwnerDies)
{
    // Kept apart from the watched folders, which are deleted, so the marks survive as proof. They
    // are files because the clean-up may run in another process, where setting a variable would
    // not be seen here.
    const std::string marks = MakeFolder();
    ASSERT_FALSE(marks.empty());

    // Finished in order: the clean-up has run and the folder is gone when Finish returns.
    const std::string orderly = MakeFolder();
    {
        Watchdog watchdog;
        ASSERT_TRUE(watchdog.Start(orderly, [&] { std::ofstream(marks + "/orderly") << "done"; }));
        EXPECT_TRUE(watchdog.Started());
        // A program started meanwhile does not keep the helper waiting.
        EXPECT_EQ(RunProgram({.arguments = {"true"}}), 0);
        EXPECT_TRUE(std::filesystem::exists(orderly));
        watchdog.Finish();
        EXPECT_FALSE(watchdog.Started());
    }
    EXPECT_TRUE(std::filesystem::exists(marks + "/orderly"));
    EXPECT_FALSE(std::filesystem::exists(orderly));

    // The owner dies without finishing: the helper still cleans up.
    const std::string crashed = MakeFolder();
    // The child plays the owner, so its death does not end the test itself.
    const pid_t owner = fork();
    if (owner == 0) {
        Watchdog watchdog;
        if (!watchdog.Start(crashed, [&] { std::ofstream(marks + "/crashed") << "done"; })) {
            // A distinct exit code lets the parent tell a watchdog that never started from an
            // owner that died as planned.
            _exit(1);
        }
        _exit(0);  // no destructor, no Finish
    }
    int status = 0;
    ASSERT_EQ(waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The helper works on its own after the owner's death, so the parent can only wait for the
    // result. Checking the mark afterwards relies on the clean-up running before the folder is
    // removed.
    EXPECT_TRUE(GoneWithin(crashed, std::chrono::seconds(10)));
    EXPECT_TRUE(std::filesystem::exists(marks + "/crashed"));
    std::filesystem::remove_all(marks);
}

} // namespace
