// Subversion and git through CommandHelper: a fake svn first on PATH for the argument texts
// and the XML cases, then real svn on a local repository and real git.
#include "app/buildtools/CommandHelper.h"
#include "tests/app/buildtools/BuildToolsTestPlatform.h"
#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The folder goes in front, so its svn is found before an installed one. The old value stays
// behind it because the fake's script still needs cat from there. With PATH unset, "/usr/bin:/bin"
// takes its place.
std::string PathWith(const std::string& folder)
{
    const char* path = std::getenv("PATH");
    return folder + ":" + (path ? path : "/usr/bin:/bin");
}

// An svn that writes its arguments as one line of <argument>s, prints a prepared file and
// exits with a prepared code.
class FakeSvn {
public:
    // Sets up the files and variables first, then writes the script. The script learns where to
    // record and what to print from FAKE_SVN_ARGUMENTS and FAKE_SVN_OUTPUT, so its text needs no
    // paths filled in.
    explicit FakeSvn(const ScratchFolder& scratch)
        : folder(scratch / "fake-bin")
        , argumentsFile(scratch / "svn-arguments")
        , outputFile(scratch / "svn-output")
        , path("PATH", PathWith(folder))
        , arguments("FAKE_SVN_ARGUMENTS", argumentsFile)
        , output("FAKE_SVN_OUTPUT", outputFile)
    {
        // Each argument gets its own angle brackets, so a path with a space can be told from two
        // arguments: revision 12 of "/work/with space" is recorded as
        // <info><--xml><-r><12><--></work/with space>. The script appends, so a command that runs
        // svn twice leaves two lines.
        WriteTextFile(folder + "/svn", "#!/bin/sh\n"
                                       "for a in \"$@\"; do printf '<%s>' \"$a\"; done >> \"$FAKE_SVN_ARGUMENTS\"\n"
                                       "echo >> \"$FAKE_SVN_ARGUMENTS\"\n"
                                       "cat \"$FAKE_SVN_OUTPUT\"\n"
                                       "exit \"${FAKE_SVN_EXIT:-0}\"\n");
        ::chmod((folder + "/svn").c_str(), 0755);
        // Creates the output file and sets exit code 0, so cat has something to open even before a
        // test prepares a reply.
        Prints("");
    }

    // Prepares the reply for the calls that follow and starts a new record of arguments. It has to
    // run before the command under test, since Calls() then covers what ran after it.
    void Prints(const std::string& text, int exitCode = 0)
    {
        WriteTextFile(outputFile, text);
        // emplace destroys the previous setting before it makes the next one, so two settings of
        // the same variable never overlap.
        exit.emplace("FAKE_SVN_EXIT", std::to_string(exitCode));
        std::filesystem::remove(argumentsFile);
    }
    // Prints removes the file, and a test that expects no call compares with an empty text.
    // ReadTextFile therefore has to give an empty text for a file that is not there.
    std::string Calls() const { return ReadTextFile(argumentsFile); }

private:
    // The three paths are declared before the environment settings that take them. Members are
    // initialised in the order of declaration, so moving a setting above its path would hand it an
    // unset string.
    std::string folder;
    std::string argumentsFile;
    std::string outputFile;
    ScopedEnvironment path;
    ScopedEnvironment arguments;
    ScopedEnvironment output;
    std::optional<ScopedEnvironment> exit;
};

// The entry carries a fixed revision 9 and the commit the given one. A reader that took the
// entry's number would return 9 where a test expects 5.
std::string InfoWithRevision(const std::string& revision)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<info>\n<entry kind=\"dir\" path=\".\" revision=\"9\">\n"
           "<url>file:///repo</url>\n<commit revision=\""
        + revision + "\">\n<author>tester</author>\n</commit>\n</entry>\n</info>\n";
}

// One call of SvnRevision per row has to run svn exactly once, since the expected text is a single
// line. Backslashes become slashes, %NAME% is expanded, and quotes or $( ) reach svn unchanged. An
// empty revision leaves out -r, and an empty path leaves out the "--" as well.
TEST(SvnArgumentsTest, ArgumentTexts)
{
    BuildToolsTestPlatform platform;
    FakeSvn svn(platform.scratch);
    ScopedEnvironment copy("COLLEGE_TEST_COPY", "/work/copy");
    struct Case {
        std::string path;
        std::string revision;
        std::string arguments;
    };
    for (const Case& c : std::initializer_list<Case>{
             { "/work/copy", "", "<info><--xml><--></work/copy>\n" },
             { "/work/copy", "HEAD", "<info><--xml><-r><HEAD><--></work/copy>\n" },
             { R"(C:\work\copy)", "", "<info><--xml><--><C:/work/copy>\n" },
             { "/work/with space", "12", "<info><--xml><-r><12><--></work/with space>\n" },
             { R"(a"; touch X; ")", "", R"(<info><--xml><--><a"; touch X; ">)" "\n" },
             { "$(touch X)", "{2024-01-01 10:00}", "<info><--xml><-r><{2024-01-01 10:00}><--><$(touch X)>\n" },
             { "%COLLEGE_TEST_COPY%/sub", "", "<info><--xml><--></work/copy/sub>\n" },
             { "", "", "<info><--xml>\n" },
         }) {
        svn.Prints(InfoWithRevision("5"));
        EXPECT_EQ(*CommandHelper::SvnRevision(c.path, c.revision), 5) << c.path;
        EXPECT_EQ(svn.Calls(), c.arguments) << c.path;
    }
}

// Checked once %NAME% is expanded: a variable may hold the option.
TEST(SvnArgumentsTest, PathThatReadsAsAnOptionIsRefused)
{
    BuildToolsTestPlatform platform;
    FakeSvn svn(platform.scratch);
    // --output= names a file that git would write. The file must still be missing at the end,
    // which shows that the expanded option was not passed on.
    const std::string written = platform.scratch / "written";
    ScopedEnvironment option("COLLEGE_TEST_OPTION", "--output=" + written);
    // The prepared reply is a good one, so a call that did get through would succeed with 5 and
    // could not pass for a refusal.
    svn.Prints(InfoWithRevision("5"));
    struct Case {
        std::string path;
        // The path as the error quotes it. For the variable this is the expanded text, not the
        // name between percent signs.
        std::string shown;
    };
    for (const Case& c : std::initializer_list<Case>{
             { "--config-dir=/tmp/x", "--config-dir=/tmp/x" },
             { "-r", "-r" },
             { "%COLLEGE_TEST_OPTION%", "--output=" + written },
         }) {
        auto revision = CommandHelper::SvnRevision(c.path, "");
        ASSERT_FALSE(revision) << c.path;
        EXPECT_NE(revision.Error().find("SvnRevision: refused the path \"" + c.shown + "\""), std::string::npos)
            << revision.Error();
        // The result itself must be a failure here. An answer of "not up to date" would be a
        // successful result holding false, which the tests below read with a star.
        EXPECT_FALSE(CommandHelper::SvnIsUpToDate(c.path)) << c.path;
        auto commit = CommandHelper::GitComit(c.path);
        ASSERT_FALSE(commit) << c.path;
        EXPECT_NE(commit.Error().find("GitComit: refused the path \"" + c.shown + "\""), std::string::npos)
            << commit.Error();
    }
    EXPECT_EQ(svn.Calls(), "");
    EXPECT_FALSE(std::filesystem::exists(written));
}

// The log command's shell gets the path as a parameter after "--", and keeps the fourth line
// of the log, or its last when it is shorter. The fake prints the same text for both calls.
TEST(SvnArgumentsTest, LogRemoteTakesTheFourthLineOrTheLast)
{
    BuildToolsTestPlatform platform;
    FakeSvn svn(platform.scratch);
    struct Case {
        const char* why;
        std::string path;
        std::string printed;
        std::string line;
        std::string calls;
    };
    // The first call, info, has to yield this address, because the second call, log, is expected
    // to receive it as its argument.
    const std::string url = "URL: file:///repo/trunk\n";
    // In the full log the lines are the URL, "r7 | tester", an empty one, "the message" and
    // "----", so the fourth is the message. The path "-wc" is accepted here, unlike in
    // SvnRevision, and stands behind "--".
    for (const Case& c : std::initializer_list<Case>{
             { "a full log", "/wc", url + "r7 | tester\n\nthe message\n----\n", "the message\n",
               "<info><--></wc>\n<log><-l><1><--><file:///repo/trunk>\n" },
             { "two lines", "/wc", url + "only two\n", "only two\n",
               "<info><--></wc>\n<log><-l><1><--><file:///repo/trunk>\n" },
             { "one line", "/wc", url, url, "<info><--></wc>\n<log><-l><1><--><file:///repo/trunk>\n" },
             { "a path that starts with -", "-wc", url + "only two\n", "only two\n",
               "<info><--><-wc>\n<log><-l><1><--><file:///repo/trunk>\n" },
         }) {
        svn.Prints(c.printed);
        EXPECT_EQ(CommandHelper::SvnLogRemote(c.path), c.line) << c.why;
        EXPECT_EQ(svn.Calls(), c.calls) << c.why;
    }
}

// Each row must give a successful result, with 0 standing for "no usable revision". That covers a
// failing exit code even when the text holds 42, and 4294967296, which is 2 to the 32nd and does
// not fit std::int32_t. An entry's own revision 3 does not replace a missing commit.
TEST(SvnArgumentsTest, WhatSvnPrints)
{
    BuildToolsTestPlatform platform;
    FakeSvn svn(platform.scratch);
    struct Case {
        const char* why;
        std::string output;
        int exitCode;
        std::int32_t revision;
    };
    for (const Case& c : std::initializer_list<Case>{
             { "a revision", InfoWithRevision("42"), 0, 42 },
             { "white space around the number", InfoWithRevision(" 42 "), 0, 42 },
             { "a failed command", InfoWithRevision("42"), 1, 0 },
             { "empty output", "", 0, 0 },
             { "only white space", " \n", 0, 0 },
             { "a revision that is not a number", InfoWithRevision("x"), 0, 0 },
             { "a revision beyond 32 bits", InfoWithRevision("4294967296"), 0, 0 },
             { "no commit node", "<?xml version=\"1.0\"?>\n<info><entry revision=\"3\"/></info>\n", 0, 0 },
             { "a commit without a revision", "<info><entry><commit/></entry></info>", 0, 0 },
             { "the first of several commits", "<info><commit revision=\"7\"/><commit revision=\"8\"/></info>", 0, 7 },
             { "a comment after the root", InfoWithRevision("6") + "<!-- done -->\n", 0, 6 },
         }) {
        svn.Prints(c.output, c.exitCode);
        auto revision = CommandHelper::SvnRevision("/wc", "");
        ASSERT_TRUE(revision) << c.why << ": " << revision.Error();
        EXPECT_EQ(*revision, c.revision) << c.why;
    }
}

// Output with text after the root, a second root, no XML or an unclosed element is an error and
// not revision 0. The comment after the root in the test above is still accepted, as XML allows it
// there.
TEST(SvnArgumentsTest, OutputThatIsNotOneXmlDocumentIsAnError)
{
    BuildToolsTestPlatform platform;
    FakeSvn svn(platform.scratch);
    for (const std::string& output : {
             InfoWithRevision("5") + "svn: warning: W155010: The node '/wc/x' was not found.\n",
             InfoWithRevision("5") + "<info/>\n",
             std::string("svn: E155007: '/wc' is not a working copy\n"),
             std::string("<info><commit revision=\"5\">"),
         }) {
        svn.Prints(output);
        auto revision = CommandHelper::SvnRevision("/wc", "");
        EXPECT_FALSE(revision) << output;
        // EXPECT_FALSE does not end the test, so the error is read only when there is one.
        if (!revision) {
            EXPECT_NE(revision.Error().find("SvnRevision"), std::string::npos);
        }
        EXPECT_FALSE(CommandHelper::SvnIsUpToDate("/wc")) << output;
    }
}

// The platform comes first because the other two members use its scratch folder. HOME is changed
// before the repository is made, so svn keeps its settings under the scratch folder and not in the
// user's own home.
class RealSvnTest : public ::testing::Test {
protected:
    BuildToolsTestPlatform platform;
    ScopedEnvironment home{ "HOME", platform.scratch / "home" };
    SvnRepository svn{ platform.scratch };
};

// At revision 1 the copy reports 1 and HEAD reports 2, so it is behind. After the update both are
// 2.
TEST_F(RealSvnTest, WorkingCopyBehindHeadIsNotUpToDate)
{
    svn.UpdateTo("1");
    EXPECT_EQ(*CommandHelper::SvnRevision(svn.workingCopy, ""), 1);
    EXPECT_EQ(*CommandHelper::SvnRevision(svn.workingCopy, "HEAD"), 2);
    EXPECT_FALSE(*CommandHelper::SvnIsUpToDate(svn.workingCopy));

    svn.UpdateTo("");
    EXPECT_EQ(*CommandHelper::SvnRevision(svn.workingCopy, ""), 2);
    EXPECT_TRUE(*CommandHelper::SvnIsUpToDate(svn.workingCopy));
    // An explicit revision wins over the state of the copy: the file is asked for at 1 although
    // the copy is now at 2.
    EXPECT_EQ(*CommandHelper::SvnRevision(svn.workingCopy + "/notes.txt", "1"), 1);
}

TEST_F(RealSvnTest, LogRemoteGivesTheNewestMessageLine)
{
    svn.UpdateTo("1");
    // The copy is still at revision 1, yet the message is that of revision 2, because the log is
    // asked of the repository's address.
    EXPECT_EQ(CommandHelper::SvnLogRemote(svn.workingCopy), "second change\n");
    std::string backslashed = svn.workingCopy;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(CommandHelper::SvnLogRemote(backslashed), "second change\n");
}

TEST_F(RealSvnTest, NotAWorkingCopy)
{
    std::filesystem::create_directories(platform.scratch / "plain");
    // svn fails in a plain folder, and a failed command counts as revision 0 and not as an error.
    // SvnLogRemote instead hands back svn's own message as its text.
    EXPECT_EQ(*CommandHelper::SvnRevision(platform.scratch / "plain", ""), 0);
    EXPECT_NE(CommandHelper::SvnLogRemote(platform.scratch / "plain").find("svn: E"), std::string::npos);
}

TEST_F(RealSvnTest, NoSvnOnPathCountsAsUpToDate)
{
    // At revision 1 the copy is behind, as the first test shows, so the true below can come only
    // from the missing svn. The update is done while svn can still be found.
    svn.UpdateTo("1");
    ScopedEnvironment path("PATH", platform.scratch / "empty");
    CapturedLog log;
    EXPECT_TRUE(*CommandHelper::SvnIsUpToDate(svn.workingCopy));
    EXPECT_TRUE(log.Contains(LogLevel::error, "cannot start svn"));
}

TEST(GetSvnPathTest, WhereWhichFindsIt)
{
    BuildToolsTestPlatform platform;
    FakeSvn svn(platform.scratch);
    // The expected path has no line break at its end, so the one that which prints has to be
    // removed.
    EXPECT_EQ(CommandHelper::GetSvnPath(), platform.scratch / "fake-bin/svn");
}

TEST(GitTest, LastCommitIsTwoSpacesAndTheHash)
{
    BuildToolsTestPlatform platform;
    GitRepository git(platform.scratch);
    // The second path below is relative and resolves only from inside the repository.
    ScopedWorkingFolder inRepository(git.folder);
    CapturedLog log;
    EXPECT_EQ(*CommandHelper::GitComit(git.folder + "/sub/file.txt"), "  " + git.head);
    EXPECT_EQ(*CommandHelper::GitComit(R"(sub\file.txt)"), "  " + git.head);
    EXPECT_TRUE(log.Contains(LogLevel::info, "  " + git.head));
}

TEST(GitTest, OutsideARepositoryGivesGitsMessage)
{
    BuildToolsTestPlatform platform;
    ScopedEnvironment ceiling("GIT_CEILING_DIRECTORIES", platform.scratch.Path().string());
    ScopedWorkingFolder outside(platform.scratch.Path());
    // git's failure comes back as a successful result holding its message, so a caller cannot take
    // a successful result for a hash. A refused path, in contrast, is an error.
    EXPECT_NE(CommandHelper::GitComit("file.txt")->find("not a git repository"), std::string::npos);
}

// Shell words in a path run nothing: every command gets the path as one argument, and the
// log command's shell gets it as a parameter, never as text.
TEST(VersionControlPathsTest, ShellWordsInPathsRunNothing)
{
    BuildToolsTestPlatform platform;
    ScopedEnvironment home("HOME", platform.scratch / "home");
    // A touch X run by any shell would create the file in this folder, which is where the loop
    // looks for it.
    ScopedWorkingFolder here(platform.scratch.Path());
    // The texts try to leave double quotes, to start a command substitution in both notations, and
    // to leave single quotes. The results of the calls are ignored, since what counts is that X
    // does not appear.
    for (const std::string path : { R"(a"; touch X; ")", "$(touch X)", "`touch X`", "x' ; touch X ; '" }) {
        CommandHelper::SvnRevision(path, "");
        CommandHelper::SvnLogRemote(path);
        CommandHelper::GitComit(path);
        EXPECT_FALSE(std::filesystem::exists(platform.scratch / "X")) << path;
    }
}

} // namespace
