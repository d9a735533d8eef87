// The college-buildtools program itself on a local svn repository, a git repository and a
// packaged file.
#include "platform/process/PosixProcessRunner.h"
#include "tests/support/BuildToolsSupport.h"

#include <gtest/gtest.h>

namespace {

// Starts the built command-line program as a child process and checks what a caller sees of it:
// exit code, standard output and standard error. RunTool starts it through env and hands the three
// back as a ToolRun, and the fixture gives each test a scratch folder of its own. The tests expect
// 0 for a finished command, 1 for one that was refused or failed, and 2 for a wrong command line.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program in `folder` (through env -C) with its own HOME.
ToolRun RunTool(const ScratchFolder& scratch, const std::filesystem::path& folder, std::vector<std::string> arguments)
{
    // env takes its own options first, then NAME=value pairs, then the program, so this order is
    // fixed and the caller's arguments must come last.
    std::vector<std::string> all = { "-C", folder.string(), "HOME=" + (scratch / "home"), COLLEGE_BUILDTOOLS_BINARY };
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProcessOutcome outcome = PosixProcessRunner().Run("env", all);
    EXPECT_EQ(outcome.ending, ProcessOutcome::Ending::exited) << outcome.error;
    return { outcome.exitCode, std::string(outcome.StandardOutput()), std::string(outcome.StandardError()) };
}

class BuildToolsProgramTest : public ::testing::Test {
protected:
    ToolRun Run(std::vector<std::string> arguments) { return RunTool(scratch, scratch.Path(), std::move(arguments)); }

    ScratchFolder scratch;
};

TEST_F(BuildToolsProgramTest, VersionKeys)
{
    struct Case {
        const char* key;
        const char* printed;
    };
    for (const Case& c : std::initializer_list<Case>{ { "default", "true\n" },
                                                      { "Default", "false\n" },
                                                      { "1.2_1.3", "true\n" },
                                                      { "1.2.22_1.2.22", "true\n" },
                                                      { "1.2.23_2", "false\n" },
                                                      { "1.0_1.2.21", "false\n" },
                                                      { "_2.0", "true\n" },
                                                      { "1.0_", "false\n" },
                                                      { "1.x_2", "true\n" },
                                                      { "1.0_1.5_2.0", "false\n" },
                                                      { "1.2.22.9_1.2.22", "true\n" },
                                                      { " 1.2_1.3", "true\n" },
                                                      { "1..3_9", "true\n" } }) {
        ToolRun run = Run({ "version-match", c.key });
        // A key that does not match is an answer, not a failure, so the exit code stays 0.
        EXPECT_EQ(run.exitCode, 0) << c.key << run.err;
        EXPECT_EQ(run.out, c.printed) << c.key;
    }
}

TEST_F(BuildToolsProgramTest, BadUsageExitsWithTwo)
{
    // No tool, an unknown tool, too few and too many arguments, an unknown option, an option
    // without a value and one with an empty value.
    for (const std::vector<std::string>& arguments : std::initializer_list<std::vector<std::string>>{
             {}, { "no-such-tool" }, { "version-match" }, { "version-match", "a", "b" }, { "--bogus", "svn-path" },
             { "--data-dir" }, { "--app-data=", "find", "x" }, { "normalize" } }) {
        ToolRun run = Run(arguments);
        // The first case has no arguments, so arguments[0] may not be read for it.
        EXPECT_EQ(run.exitCode, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_NE(run.err.find("usage: college-buildtools"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    ToolRun help = Run({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("copy-asset SOURCE [TO]"), std::string::npos);
}

TEST_F(BuildToolsProgramTest, ProcessNormalizeAndErrors)
{
    // The third argument is one string, which the program itself has to split into -c and the
    // quoted script. The script writes err first, yet the child's standard output is printed
    // before its standard error. Its exit code 3 is mentioned in a message but does not become the
    // tool's own.
    ToolRun process = Run({ "process", "bash", R"(-c "echo err >&2; echo out; exit 3")" });
    EXPECT_EQ(process.exitCode, 0);
    EXPECT_EQ(process.out, "out\nerr\n");
    EXPECT_NE(process.err.find("exit code 3"), std::string::npos);
    ToolRun missing = Run({ "process", "college-no-such-program" });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("college-no-such-program"), std::string::npos);

    // The file scheme goes, %20 becomes a space, the double slash and ./ collapse, d/../ cancels
    // itself and the closing slash is dropped.
    ToolRun normalized = Run({ "normalize", "file:///a%20b//c/./d/../" });
    EXPECT_EQ(normalized.exitCode, 0);
    EXPECT_EQ(normalized.out, "/a b/c\n");

    ToolRun relative = Run({ "normalize", "a/b" });
    EXPECT_EQ(relative.exitCode, 1);
    EXPECT_EQ(relative.out, "");
    EXPECT_NE(relative.err.find("not an absolute path"), std::string::npos);
}

TEST_F(BuildToolsProgramTest, SvnWorkingCopy)
{
    SvnRepository svn(scratch);
    // Revision 1 under a repository whose HEAD is 2 gives the out-of-date state that the next four
    // checks need.
    svn.UpdateTo("1");
    EXPECT_EQ(Run({ "svn-revision", svn.workingCopy }).out, "1\n");
    EXPECT_EQ(Run({ "svn-revision", svn.workingCopy, "HEAD" }).out, "2\n");
    EXPECT_EQ(Run({ "svn-up-to-date", svn.workingCopy }).out, "false\n");
    ToolRun log = Run({ "svn-log-remote", svn.workingCopy });
    EXPECT_EQ(log.exitCode, 0);
    EXPECT_EQ(log.out, "second change\n");

    svn.UpdateTo("");
    ToolRun upToDate = Run({ "svn-up-to-date", svn.workingCopy });
    EXPECT_EQ(upToDate.exitCode, 0);
    EXPECT_EQ(upToDate.out, "true\n");
    EXPECT_EQ(Run({ "svn-path" }).out, "/usr/bin/svn\n");
}

TEST_F(BuildToolsProgramTest, GitLastCommit)
{
    GitRepository git(scratch);
    ToolRun run = RunTool(scratch, git.folder, { "git-commit", "sub/file.txt" });
    EXPECT_EQ(run.exitCode, 0);
    // Two spaces come before git.head and no line end is added after it.
    EXPECT_EQ(run.out, "  " + git.head);
}

// A path svn or git would read as an option, also once a variable in it is expanded, is
// refused with exit code 1 and runs nothing.
TEST_F(BuildToolsProgramTest, PathsReadAsOptionsAreRefused)
{
    GitRepository git(scratch);
    const std::string written = scratch / "written";
    for (const std::string& path : { std::string("--output=") + written, std::string("%COLLEGE_TEST_OPTION%") }) {
        for (const char* command : { "git-commit", "svn-revision", "svn-up-to-date" }) {
            // Built by hand because RunTool has no place for a further variable ahead of the
            // program's name.
            std::vector<std::string> all = { "-C", git.folder, "HOME=" + (scratch / "home"),
                                              "COLLEGE_TEST_OPTION=--output=" + written, COLLEGE_BUILDTOOLS_BINARY,
                                              command, path };
            ProcessOutcome outcome = PosixProcessRunner().Run("env", all);
            EXPECT_EQ(outcome.exitCode, 1) << command << " " << path;
            EXPECT_NE(std::string(outcome.StandardError()).find("refused the path"), std::string::npos)
                << command << " " << path;
            EXPECT_EQ(outcome.StandardOutput(), "") << command << " " << path;
        }
    }
    // After two paths with three commands each, the file's absence shows that no run acted on the
    // option.
    EXPECT_FALSE(std::filesystem::exists(written));
}

TEST_F(BuildToolsProgramTest, PackagedFileCopyAndFind)
{
    const std::string app = scratch / "app";
    const std::string data = scratch / "data";
    WriteTextFile(app + "/StreamingAssets/config/start.json", "{\"packaged\": true}\n");
    WriteTextFile(data + "/start.json", "old");

    ToolRun copy = Run({ "--app-data", app, "--data-dir=" + data, "copy-asset", "config/start.json", "start.json" });
    EXPECT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_EQ(ReadTextFile(data + "/start.json"), "{\"packaged\": true}\n");
    EXPECT_NE(copy.err.find(data + "/start.json"), std::string::npos);

    const std::string outside = scratch / "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, data + "/linked");
    struct Failure {
        std::vector<std::string> copy;
        const char* said;
    };
    // In order: a source that climbs out of the packaged files, a target that climbs out of the
    // data folder, a file that is not packaged, and a target reached through the link.
    for (const Failure& f : std::initializer_list<Failure>{
             { { "../../etc/passwd" }, "refused" },
             { { "config/start.json", "../start.json" }, "refused" },
             { { "config/missing.json" }, "copy-asset: no packaged file config/missing.json" },
             { { "config/start.json", "linked/start.json" }, "is a link or not a folder" },
         }) {
        std::vector<std::string> arguments = { "--app-data", app, "--data-dir", data, "copy-asset" };
        arguments.insert(arguments.end(), f.copy.begin(), f.copy.end());
        ToolRun failed = Run(arguments);
        EXPECT_EQ(failed.exitCode, 1) << f.copy[0];
        EXPECT_NE(failed.err.find(f.said), std::string::npos) << failed.err;
    }
    // The copy through the link must be stopped before it writes.
    EXPECT_TRUE(std::filesystem::is_empty(outside));

    // Without a folder, find searches the packaged files, subfolders included; with one it
    // searches there. A pattern without a match prints nothing.
    EXPECT_EQ(Run({ "--app-data", app, "find", "*.json" }).out, app + "/StreamingAssets/config/start.json\n");
    EXPECT_EQ(Run({ "find", "*.json", data }).out, data + "/start.json\n");
    EXPECT_EQ(Run({ "find", "*.none", data }).out, "");
}

} // namespace
