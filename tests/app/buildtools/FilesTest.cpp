// Finding files, normalising paths and copying packaged files.
#include "app/buildtools/CommandHelper.h"
#include "tests/app/buildtools/BuildToolsTestPlatform.h"
#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Runs `body` in a child process (as an unprivileged user when this one is root, so that
// folder permissions hold); the child's exit code, or -1.
int InChild(bool dropPrivileges, const std::function<bool()>& body)
{
    // Empties the stdio buffers before the fork. Text still waiting there would be copied into the
    // child and could come out twice if anything in the child flushed it.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the process has given up root through setuid it may no longer
        // change its group. Exit code 3 keeps a failed switch apart from a body that returned
        // false, which is 1. A child that is not root to begin with runs the body as the user it
        // already is.
        if (dropPrivileges && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code. It gives -1, so a crash in the body cannot pass
    // for the 0 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// root: a.log b.txt [ab].txt sub1/{target.txt deep/only.md} sub2/{only.md target.txt z.txt}
//       link -> ../outside (linked.txt), shut/ (unreadable)
class GetFileFullNameTest : public ::testing::Test {
protected:
    // Lays out the tree so that each search rule has a file that would give a wrong answer if the
    // rule were broken. Most files hold their own relative name as contents, but the tests look at
    // paths alone.
    void SetUp() override
    {
        // "[ab].txt" stands beside b.txt on purpose: a matcher that took the brackets for a set of
        // characters would match b.txt with that pattern. target.txt and only.md each exist in two
        // places, so the order of the search decides which one is returned.
        for (const char* file : { "a.log", "b.txt", "[ab].txt", "sub1/target.txt", "sub1/deep/only.md", "sub2/only.md",
                                  "sub2/target.txt", "sub2/z.txt", "shut/hidden.cfg" })
            WriteTextFile(root / file, file);
        WriteTextFile(platform.scratch / "outside/linked.txt", "outside");
        // linked.txt exists nowhere else, so finding it from root would mean that the search had
        // gone through this link.
        fs::create_directory_symlink(platform.scratch / "outside", root / "link");
        // The link has an ending of its own, which shows that the name of the link is matched and
        // returned, not that of b.txt behind it.
        fs::create_symlink(root / "b.txt", root / "sub2/alias.lnk");
        // The one .ini file, placed outside root and one folder down, for the search that is given
        // no root.
        WriteTextFile(platform.AppData() / "sub/app.ini", "in the application data folder");
    }

    // Must stay declared before `root`: members are initialised in order of declaration, and
    // `root` is built from the scratch folder in here.
    BuildToolsTestPlatform platform;
    fs::path root = platform.scratch / "root";
};

// Pins which of several matches wins, since callers get a single path. A folder's own files come
// before its subfolders, and a subfolder is searched to the bottom before the next one starts. For
// "only.md", sub1/deep is reached before sub2, although the file in sub2 lies less deep.
TEST_F(GetFileFullNameTest, FirstMatchInFixedOrder)
{
    struct Case {
        const char* pattern;
        std::string found;  // relative to root; empty: none
    };
    for (const Case& c : std::initializer_list<Case>{
             { "*.txt", "[ab].txt" },                 // the root's files by name first
             { "*", "[ab].txt" },
             { "b.txt", "b.txt" },
             { "?.txt", "b.txt" },
             { "target.txt", "sub1/target.txt" },     // then the subfolders by name
             { "t?rget.*", "sub1/target.txt" },
             { "only.md", "sub1/deep/only.md" },      // depth first: sub1's subfolders before sub2
             { "z*", "sub2/z.txt" },
             { "*.lnk", "sub2/alias.lnk" },           // a link to a file is a file
             { "[ab].txt", "[ab].txt" },              // brackets are literal
             { "a.txt", "" },
             { "b.tx", "" },
             { "*.TXT", "" },                         // names are case-sensitive here
             { "linked.txt", "" },                    // linked folders are not followed
             { "sub1", "" },                          // folders are not files
             { "sub1/target.txt", "" },               // a pattern is for one name
             { "", "" },
         }) {
        // "Nothing found" has to stay an empty text. Joined to root, an empty name would give the
        // root's own path with a slash at the end.
        std::string expected = c.found.empty() ? "" : (root / c.found).string();
        EXPECT_EQ(CommandHelper::GetFileFullName(c.pattern, root.string()), expected) << c.pattern;
    }
}

TEST_F(GetFileFullNameTest, EmptyRootSearchesTheApplicationDataFolder)
{
    // The match lies in a subfolder, so the search goes down from the application data folder just
    // as it does from a given root.
    EXPECT_EQ(CommandHelper::GetFileFullName("*.ini", ""), (platform.AppData() / "sub/app.ini").string());
    // b.txt does exist in this fixture's root, but that folder was not named, so it must not turn
    // up.
    EXPECT_EQ(CommandHelper::GetFileFullName("b.txt", ""), "");
}

TEST_F(GetFileFullNameTest, QuestionMarkIsOneCharacter)
{
    WriteTextFile(platform.scratch / "utf8/é.md", "");
    EXPECT_EQ(CommandHelper::GetFileFullName("?.md", platform.scratch / "utf8"), platform.scratch / "utf8/é.md");
    EXPECT_EQ(CommandHelper::GetFileFullName("??.md", platform.scratch / "utf8"), "");
}

// A folder that cannot be read costs its own contents and a warning, not the whole search. The
// first half uses a root that does not exist, the second a closed folder in the middle of the
// tree.
TEST_F(GetFileFullNameTest, UnreadableFoldersAreSkippedWithALogLine)
{
    CapturedLog log;
    EXPECT_EQ(CommandHelper::GetFileFullName("*", platform.scratch / "missing"), "");
    EXPECT_TRUE(log.Contains(LogLevel::warning, "missing"));
    // Run as another user when this one is root, for whom no folder is unreadable.
    fs::permissions(platform.scratch.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    ::chmod((root / "shut").c_str(), 0);
    // "shut" sorts before "sub1" and "sub2", so the search for z.txt has to get past the closed
    // folder to succeed. The child needs a log of its own: it works on a copy of the memory, and
    // lines captured there do not reach the parent's `log`. All three checks are folded into one
    // bool, the only thing the exit code carries back.
    EXPECT_EQ(InChild(true, [&] {
                  CapturedLog childLog;
                  return CommandHelper::GetFileFullName("hidden.cfg", root.string()).empty()
                      && CommandHelper::GetFileFullName("z.txt", root.string()) == (root / "sub2/z.txt").string()
                      && childLog.Contains(LogLevel::warning, (root / "shut").string());
              }),
              0);
}

// The result has no slash at its end, which makes the root itself an empty text. A ".." with
// nothing left to remove is dropped: in "/a/../../b" the first one removes "a", the second finds
// nothing, and "/b" remains.
TEST(NormalizePathTest, AbsolutePathsAndFileAddresses)
{
    struct Case {
        const char* path;
        const char* normalized;
    };
    // For file addresses the scheme may be in either case, the host may be empty or localhost, and
    // the query and fragment are cut off. "%20" is decoded, while a "%" without two hexadecimal
    // digits after it, as in "100%" or "%zz", stays as written.
    for (const Case& c : std::initializer_list<Case>{
             { "/a/b", "/a/b" },
             { "/a/b/", "/a/b" },
             { "/a//b///", "/a/b" },
             { "/", "" },
             { "///", "" },
             { "/a/./b/../c", "/a/c" },
             { "/..", "" },
             { "/a/../../b", "/b" },
             { "/a/b\\c\\", "/a/b\\c\\" },        // a backslash is part of a name here
             { "/a/.../b", "/a/.../b" },
             { "file:///tmp/a%20b/", "/tmp/a b" },
             { "file:///tmp/%C3%A9t%c3%a9", "/tmp/été" },
             { "file:///tmp/100%", "/tmp/100%" },
             { "file:///tmp/%zz", "/tmp/%zz" },
             { "file://localhost/x/y", "/x/y" },
             { "FILE:///X", "/X" },
             { "file:/x/../y", "/y" },
             { "file:///x?query#part", "/x" },
             { "file:///", "" },
         }) {
        auto normalized = CommandHelper::NormalizePath(c.path);
        // Stops the test here on an error, because the next line reads the value, which a failed
        // result does not have.
        ASSERT_TRUE(normalized) << c.path << ": " << normalized.Error();
        EXPECT_EQ(*normalized, c.normalized) << c.path;
    }
}

TEST(NormalizePathTest, LinksAreNotFollowed)
{
    ScratchFolder scratch;
    fs::create_directories(scratch.Path() / "real/deep");
    fs::create_directory_symlink(scratch.Path() / "real/deep", scratch.Path() / "link");
    // Worked out on the text alone, "link/.." is the scratch folder. Resolved through the link it
    // would be the parent of real/deep, which is "real".
    EXPECT_EQ(*CommandHelper::NormalizePath(scratch / "link/.."), scratch.Path().string());
}

TEST(NormalizePathTest, RelativePathsAndOtherAddressesAreErrors)
{
    // An empty path is an error, unlike "/", which succeeds with an empty result. "C:\x" has no
    // leading slash and so counts as relative here. "%00" would decode to a zero byte, which ends
    // a path in system calls and so cannot be part of one.
    for (const char* path : { "", "relative/x", "./x", "../x", "~/x", R"(C:\x)", "file:x", "file://host/x",
                              "http://example.invalid/x", "file:///a%00b" }) {
        auto normalized = CommandHelper::NormalizePath(path);
        EXPECT_FALSE(normalized) << path;
        // The error text is read only when there is one; a path wrongly accepted has already been
        // reported by the line above.
        if (!normalized) {
            EXPECT_NE(normalized.Error().find("NormalizePath"), std::string::npos) << path;
        }
    }
}

class CopyFromStreamingAssetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteTextFile(platform.Assets() / "a.txt", "packaged a");
        WriteTextFile(platform.Assets() / "sub/c.txt", "packaged c");
        // 256 KiB is four times the 64 KiB limit set in FailedWriteKeepsTheOldFile, so that copy
        // breaks off partway instead of fitting.
        WriteTextFile(platform.Assets() / "big.bin", std::string(256 * 1024, 'n'));
    }

    // Files left in the data folder, relative, with their contents.
    std::map<std::string, std::string> DataFiles() const
    {
        // Tests compare this map as a whole, so a stray or temporary file fails them just as wrong
        // contents do.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(platform.Data())) {
            // Folders are passed over, so an empty folder left behind does not show in the map.
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), platform.Data()).string()] = ReadTextFile(entry.path());
        }
        return files;
    }

    BuildToolsTestPlatform platform;
};

TEST_F(CopyFromStreamingAssetsTest, CopiesIntoTheDataFolder)
{
    struct Case {
        const char* source;
        const char* to;
        std::map<std::string, std::string> files;
    };
    // An empty `to` keeps the source's relative name, subfolder included: "sub/c.txt" lands at
    // sub/c.txt, not at c.txt. Folders missing on the way, such as new/place, are created.
    for (const Case& c : std::initializer_list<Case>{
             { "a.txt", "", { { "a.txt", "packaged a" } } },
             { "a.txt", "b.txt", { { "b.txt", "packaged a" } } },
             { "sub/c.txt", "", { { "sub/c.txt", "packaged c" } } },
             { "a.txt", "new/place/a.copy", { { "new/place/a.copy", "packaged a" } } },
             { "./a.txt", "", { { "a.txt", "packaged a" } } },
         }) {
        // Starts each case with an empty folder, so that the map holds the file of this case
        // alone.
        fs::remove_all(platform.Data());
        fs::create_directories(platform.Data());
        CapturedLog log;
        EXPECT_EQ(CommandHelper::CopyFromStreamingAssets(c.source, c.to), CopyOutcome::copied);
        EXPECT_EQ(DataFiles(), c.files) << c.source << " -> " << c.to;
        EXPECT_TRUE(log.Contains(LogLevel::info, "streaming assets"));
        EXPECT_TRUE(log.Contains(platform.Data().string())) << c.source;
    }
}

TEST_F(CopyFromStreamingAssetsTest, ExistingTargetIsReplaced)
{
    // The old text has 28 characters and the new one 10. Writing over it without cutting it off
    // would leave 18 old characters at the end.
    WriteTextFile(platform.Data() / "a.txt", "old contents that are longer");
    CommandHelper::CopyFromStreamingAssets("a.txt", "");
    EXPECT_EQ(DataFiles(), (std::map<std::string, std::string>{ { "a.txt", "packaged a" } }));
}

TEST_F(CopyFromStreamingAssetsTest, MissingSourceWritesAndLogsNothing)
{
    // A file of the same name already lies at the target, to show that a missing source neither
    // deletes nor empties it.
    WriteTextFile(platform.Data() / "missing.txt", "kept");
    CapturedLog log;
    EXPECT_EQ(CommandHelper::CopyFromStreamingAssets("missing.txt", ""), CopyOutcome::sourceMissing);
    // A folder holds no data.
    EXPECT_EQ(CommandHelper::CopyFromStreamingAssets("sub", ""), CopyOutcome::sourceMissing);
    EXPECT_EQ(DataFiles(), (std::map<std::string, std::string>{ { "missing.txt", "kept" } }));
    // Covers both calls above: a missing source is reported through the outcome alone, with no log
    // line.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CopyFromStreamingAssetsTest, NamesLeavingTheirFolderAreRefused)
{
    WriteTextFile(platform.AppData() / "secret.txt", "secret");
    // The first three pairs have a bad source, the last three a bad target. "x/../../escaped.txt"
    // begins inside the folder but climbs one level more than it went down, so looking at the
    // start of a name is not enough.
    for (auto [source, to] : std::initializer_list<std::pair<std::string, std::string>>{
             { "../secret.txt", "" },
             { "sub/../../secret.txt", "" },
             { (platform.AppData() / "secret.txt").string(), "" },
             { "a.txt", "../escaped.txt" },
             { "a.txt", "x/../../escaped.txt" },
             { "a.txt", (platform.scratch / "escaped.txt") },
         }) {
        CapturedLog log;
        EXPECT_EQ(CommandHelper::CopyFromStreamingAssets(source, to), CopyOutcome::refused) << source << " -> " << to;
        EXPECT_TRUE(log.Contains(LogLevel::error, "CopyFromStreamingAssets: refused")) << source << " -> " << to;
    }
    EXPECT_TRUE(DataFiles().empty());
    // DataFiles() sees the data folder alone, so the places outside it are checked by path.
    EXPECT_FALSE(fs::exists(platform.scratch / "escaped.txt"));
    EXPECT_FALSE(fs::exists(platform.scratch / "app/escaped.txt"));
}

// Links inside the data folder are not followed: a linked folder on the way fails the copy,
// and a link at the target itself is replaced, never written through.
TEST_F(CopyFromStreamingAssetsTest, LinksInsideTheDataFolderAreNotFollowed)
{
    const fs::path outside = platform.scratch / "outside";
    WriteTextFile(outside / "a.txt", "outside a");
    fs::create_directory_symlink(outside, platform.Data() / "linked");
    fs::create_directories(platform.Data() / "real");
    fs::create_directory_symlink(outside, platform.Data() / "real/deeper");
    fs::create_symlink(outside / "a.txt", platform.Data() / "alias.txt");
    struct Case {
        const char* to;
        CopyOutcome outcome;
    };
    // These names stay inside the data folder as text, so the outcome is `failed`, not `refused`:
    // the link shows only on disk. The cases put it first on the way, deeper down, behind "./" and
    // at the target itself.
    for (const Case& c : std::initializer_list<Case>{
             { "linked/a.txt", CopyOutcome::failed },
             { "linked/new/a.txt", CopyOutcome::failed },
             { "real/deeper/a.txt", CopyOutcome::failed },
             { "./linked/a.txt", CopyOutcome::failed },
             { "alias.txt", CopyOutcome::copied },
         }) {
        CapturedLog log;
        EXPECT_EQ(CommandHelper::CopyFromStreamingAssets("a.txt", c.to), c.outcome) << c.to;
        if (c.outcome == CopyOutcome::failed) {
            EXPECT_TRUE(log.Contains(LogLevel::error, "is a link or not a folder")) << c.to;
        }
    }
    EXPECT_EQ(ReadTextFile(outside / "a.txt"), "outside a");
    // "linked/new/a.txt" would have made this folder if missing folders were created through the
    // link.
    EXPECT_FALSE(fs::exists(outside / "new"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "nothing written outside";
    EXPECT_FALSE(fs::is_symlink(platform.Data() / "alias.txt")) << "the link itself was replaced";
    EXPECT_EQ(ReadTextFile(platform.Data() / "alias.txt"), "packaged a");
}

// Any name the file system allows can be written: the temporary file's name is short.
TEST_F(CopyFromStreamingAssetsTest, ALongLegalNameIsWrittenAndLeavesNoTemporaryFile)
{
    // 250 characters leave little room under a usual limit of 255, so a temporary name made by
    // adding a longer ending to the target's name would be refused by the system.
    const std::string name(250, 'n');
    // At NAME_MAX there is no room for even one more character.
    const std::string longest(NAME_MAX, 'm');
    for (const std::string& to : { name, "sub/" + name, longest }) {
        EXPECT_EQ(CommandHelper::CopyFromStreamingAssets("a.txt", to), CopyOutcome::copied) << to.size();
        EXPECT_EQ(ReadTextFile(platform.Data() / to), "packaged a");
    }
    EXPECT_EQ(DataFiles().size(), 3u) << "no temporary file is left";
}

// A failed write keeps the old file, in a read-only folder and when the write itself fails
// after the file was created (a file size limit).
TEST_F(CopyFromStreamingAssetsTest, FailedWriteKeepsTheOldFile)
{
    WriteTextFile(platform.Data() / "big.bin", "old");
    WriteTextFile(platform.Data() / "a.txt", "old a");
    // Opens the way for the unprivileged child, down to the packaged files themselves. Without it
    // the copy could fail because the source was out of reach, and the test would say nothing
    // about writing.
    fs::permissions(platform.scratch.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (const auto& folder : { platform.AppData(), platform.Assets(), platform.Data() })
        fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (const char* file : { "a.txt", "big.bin" })
        fs::permissions(platform.Assets() / file, fs::perms::others_read, fs::perm_options::add);
    // Returns a bool instead of using EXPECT, because a failure recorded in the child process
    // would be lost to the parent's test result.
    const auto expectFailureLogged = [](const char* source) {
        CapturedLog log;
        return CommandHelper::CopyFromStreamingAssets(source, "") == CopyOutcome::failed
            && log.Contains(LogLevel::error, "CopyFromStreamingAssets failed");
    };

    // Without write permission on the folder no new file can be created in it, so this attempt
    // fails before any data is written.
    fs::permissions(platform.Data(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(InChild(true, [&] { return expectFailureLogged("a.txt"); }), 0);
    // Makes the folder writable again, so that the next attempt can fail through the size limit
    // alone.
    fs::permissions(platform.Data(), fs::perms::owner_write, fs::perm_options::add);

    // No change of user is needed, since the size limit holds for root too. It is set in a child
    // because a lowered hard limit would otherwise stay on the whole test program.
    EXPECT_EQ(InChild(false, [&] {
                  // By default this signal ends a process that writes past the limit. Ignored, it
                  // lets the write return an error, which is the path under test.
                  std::signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{ 64 * 1024, 64 * 1024 };
                  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && expectFailureLogged("big.bin");
              }),
              0);
    // Both old files are intact after the two failures, and the half-written copy of big.bin has
    // left nothing behind.
    EXPECT_EQ(DataFiles(), (std::map<std::string, std::string>{ { "a.txt", "old a" }, { "big.bin", "old" } }));
}

} // namespace
