/*
 * Exercises a key-value store that keeps strings in a settings.json file inside a folder. Changes
 * go to memory first and reach the file later, so the tests force the write with Flush or by
 * destroying the store, then open a second store on the same folder to see what was really stored.
 * Damaged files, unwritable folders, text that is not UTF-8 and a killed process are all provoked
 * with real files. The last test covers how the default folder follows the environment.
 */
#include "platform/settings/FileSettingsStore.h"
#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test its own directory tree. The data folder is named but not created, so a test that
// opens a store straight away also checks that the store creates it.
class FileSettingsStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        root = fs::temp_directory_path() / ("college-settings-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folder = root / "data";
    }
    void TearDown() override { fs::remove_all(root); }

    // Binary mode keeps the bytes exact, and the stream closes on return, so a store opened next
    // sees the whole content.
    static void WriteRaw(const fs::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string ReadRaw(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Stream buffer iterators copy whitespace and null bytes unchanged, which formatted
        // reading would skip or alter. A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> FilesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // with a list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    fs::path folder;
};

TEST_F(FileSettingsStoreTest, KeepsValuesAcrossInstances)
{
    const std::string arabic = "\xd9\x85\xd8\xb5\xd8\xb1";
    {
        FileSettingsStore store(folder.string());
        EXPECT_FALSE(store.HasKey("firebase.token"));
        EXPECT_EQ(store.GetString("country", "none"), "none");
        // An empty value is still a stored value: the key exists and the fallback is not used,
        // both now and after reopening.
        EXPECT_TRUE(store.SetString("firebase.token", ""));
        EXPECT_TRUE(store.SetString("country", arabic));
        EXPECT_TRUE(store.SetString("rfb", "12"));
        EXPECT_TRUE(store.SetString("rfb", "13"));
        EXPECT_TRUE(store.HasKey("firebase.token"));
        EXPECT_EQ(store.GetString("firebase.token", "fallback"), "");
    }
    // The first store was destroyed at the end of its block, so its pending changes must be in the
    // file by now.
    FileSettingsStore reopened(folder.string());
    EXPECT_TRUE(reopened.HasKey("firebase.token"));
    EXPECT_EQ(reopened.GetString("firebase.token", "fallback"), "");
    EXPECT_EQ(reopened.GetString("country"), arabic);
    EXPECT_EQ(reopened.GetString("rfb"), "13");
    EXPECT_EQ(FilesInFolder(), (std::vector<std::string> { "settings.json" }));
}

TEST_F(FileSettingsStoreTest, SetsADamagedFileAsideAndStartsEmpty)
{
    const std::string good = R"({"country":"EG","rfb":"7"})";
    // Covers no content, text cut short, valid JSON of the wrong shape, and plain bytes. Half of
    // the 26 characters in the good text is 13, which ends inside a string: {"country":"E. The
    // null bytes need an explicit length, because a plain literal would stop at the first one and
    // repeat the empty case.
    const std::string cases[] = {
        "",
        "{",
        good.substr(0, good.size() / 2),
        "[\"country\"]",
        R"({"country": 5})",
        R"({"country": {"a":"b"}})",
        std::string("\0\0\0\0", 4),
        "\xff\xfe garbage",
    };
    for (const auto& contents : cases) {
        // Starting from an empty folder keeps files set aside in earlier cases out of the count at
        // the end.
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteRaw(folder / "settings.json", contents);
        CapturedLog log;
        {
            FileSettingsStore store(folder.string());
            EXPECT_FALSE(store.HasKey("country")) << contents;
            ASSERT_FALSE(store.SetAsidePath().empty()) << contents;
            EXPECT_EQ(ReadRaw(store.SetAsidePath()), contents) << "the damaged file is kept as it was";
            EXPECT_TRUE(log.Contains(LogLevel::warning, "moved to")) << contents;
            EXPECT_TRUE(store.SetString("country", "SA"));
        }
        FileSettingsStore reopened(folder.string());
        EXPECT_EQ(reopened.GetString("country"), "SA") << contents;
        // The rewritten file is valid, so opening it again must set nothing aside.
        EXPECT_TRUE(reopened.SetAsidePath().empty());
        // The two files are the new settings.json and the damaged one under its other name.
        EXPECT_EQ(FilesInFolder().size(), 2u) << contents;
    }
}

TEST_F(FileSettingsStoreTest, SetsAsideAFileThatCannotBeRead)
{
    // A directory under the settings file's name cannot be read as a file. It is not empty, so it
    // has to be moved whole, and the file inside must still be found at the new path.
    fs::create_directories(folder / "settings.json");
    WriteRaw(folder / "settings.json" / "inside", "x");
    CapturedLog log;
    FileSettingsStore store(folder.string());
    ASSERT_FALSE(store.SetAsidePath().empty());
    EXPECT_TRUE(fs::exists(fs::path(store.SetAsidePath()) / "inside"));
    EXPECT_TRUE(store.SetString("country", "EG"));
    ASSERT_TRUE(store.Flush());
    // The first store is still alive here, so the value can be read back because Flush has already
    // written it.
    EXPECT_EQ(FileSettingsStore(folder.string()).GetString("country"), "EG");
}

TEST_F(FileSettingsStoreTest, AFailedWriteIsLoggedAndReportedByFlushAndTheNextChangeTriesAgain)
{
    {
        // The folder cannot exist: its parent is a regular file.
        fs::create_directories(root);
        WriteRaw(root / "plain-file", "x");
        CapturedLog log;
        FileSettingsStore store((root / "plain-file" / "college").string());
        // The result says that the value was accepted into memory, not that it reached the disk.
        // Flush is what reports the failed write.
        EXPECT_TRUE(store.SetString("country", "EG"));
        EXPECT_EQ(store.GetString("country"), "EG"); // holds for this run
        EXPECT_FALSE(store.Flush());
        EXPECT_TRUE(log.Contains(LogLevel::error, "not stored"));
    }
    {
        FileSettingsStore store(folder.string());
        ASSERT_TRUE(store.SetString("country", "EG"));
        ASSERT_TRUE(store.Flush());
        // The folder disappears under the running app and a file takes its place.
        fs::remove_all(folder);
        WriteRaw(folder, "not a folder");
        CapturedLog log;
        EXPECT_TRUE(store.SetString("country", "SA"));
        EXPECT_FALSE(store.Flush());
        EXPECT_TRUE(log.Contains(LogLevel::error, "not stored"));
        EXPECT_EQ(store.GetString("country"), "SA");
        // The folder comes back: the next change writes the one that failed too.
        fs::remove(folder);
        fs::create_directories(folder);
        // This change touches another key, yet country must come back as SA below: a write stores
        // the whole current state, not just the latest change.
        EXPECT_TRUE(store.SetString("rfb", "1"));
        EXPECT_TRUE(store.Flush());
    }
    FileSettingsStore reopened(folder.string());
    EXPECT_EQ(reopened.GetString("country"), "SA");
    EXPECT_EQ(reopened.GetString("rfb"), "1");
}

// Changes hold at once; the file catches up behind, many changes in few writes.
TEST_F(FileSettingsStoreTest, ChangesHoldAtOnceAndReachTheFileByFlushOrDestruction)
{
    {
        FileSettingsStore store(folder.string());
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(store.SetString("rfb", std::to_string(i)));
            // Reading back at once must give the new value, whether or not the writer has caught
            // up.
            ASSERT_EQ(store.GetString("rfb"), std::to_string(i));
        }
        ASSERT_TRUE(store.Flush());
        // A second store reads the file itself, so 199 proves that Flush waited for the last of
        // the 200 changes.
        EXPECT_EQ(FileSettingsStore(folder.string(), "settings.json").GetString("rfb"), "199");
        // Deliberately left without a Flush, so that the destructor has to write it.
        ASSERT_TRUE(store.SetString("country", "EG"));
    }
    FileSettingsStore reopened(folder.string());
    EXPECT_EQ(reopened.GetString("country"), "EG");
    EXPECT_EQ(reopened.GetString("rfb"), "199");
    EXPECT_EQ(FilesInFolder(), (std::vector<std::string> { "settings.json" }));
}

TEST_F(FileSettingsStoreTest, RefusesTextThatIsNotUtf8)
{
    FileSettingsStore store(folder.string());
    CapturedLog log;
    // The byte 0xff never occurs in UTF-8. The change is refused as a whole, so the key stays
    // absent, and the store goes on accepting valid text.
    EXPECT_FALSE(store.SetString("country", "E\xff"));
    EXPECT_FALSE(store.HasKey("country"));
    EXPECT_TRUE(store.SetString("country", "EG"));
}

// A child rewrites a large value over and over (its writer thread writes behind) and
// is killed at a random moment; whatever the moment, the file holds the old or the
// new value whole.
TEST_F(FileSettingsStoreTest, SurvivesBeingKilledMidWrite)
{
    std::mt19937 random(std::random_device {}());
    // Large values make each write take longer, which raises the chance that the kill lands in the
    // middle of one. Each consists of a single repeated letter, so a mixed or shortened result
    // matches neither.
    const std::string first(512 * 1024, 'a');
    const std::string second(512 * 1024, 'b');
    for (int round = 0; round < 6; ++round) {
        fs::remove_all(folder);
        {
            FileSettingsStore store(folder.string());
            ASSERT_TRUE(store.SetString("big", first));
            // The child never sets this key, so it survives only if the child loads it and carries
            // it through each rewrite.
            ASSERT_TRUE(store.SetString("other", "kept"));
        }
        // The pipe tells the parent when the child has finished its first write, so that the
        // random delay starts while rewriting is under way.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Replaces the sink inherited through fork, so the child prints nothing into the test
            // output.
            SetLogSink([](LogLevel, std::string_view) {});
            FileSettingsStore store(folder.string());
            // The loop has no exit, so the child never returns into the test framework and ends
            // only by the signal.
            for (long i = 0;; ++i) {
                // Round 0 writes the second value over the stored first one, so the very first
                // write is already a real change.
                store.SetString("big", i % 2 ? first : second);
                if (i == 0) {
                    store.Flush();
                    const char byte = 1;
                    (void)!::write(ready[1], &byte, 1);
                }
            }
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own write end, so if the child dies early this read returns 0
        // and the test fails instead of hanging.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // A delay between 0 and 20 milliseconds varies the point at which the kill strikes from
        // round to round.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Confirms that the child was ended by a signal and had not exited by itself earlier.
        ASSERT_TRUE(WIFSIGNALED(status));

        CapturedLog log;
        FileSettingsStore reopened(folder.string());
        // A path here would mean that the store found a half-written file and had to start empty.
        EXPECT_TRUE(reopened.SetAsidePath().empty()) << "round " << round;
        const std::string value = reopened.GetString("big");
        EXPECT_TRUE(value == first || value == second) << "round " << round << ": " << value.size() << " bytes";
        EXPECT_EQ(reopened.GetString("other"), "kept");
        EXPECT_EQ(FilesInFolder(), (std::vector<std::string> { "settings.json" })) << "left-over temporary files are cleared";
    }
}

TEST(FileSettingsStoreDataDir, FollowsXdgDataHome)
{
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied because later setenv calls may invalidate the pointers that getenv
    // returned.
    const std::string xdg = savedXdg ? savedXdg : "";
    const std::string home = savedHome ? savedHome : "";

    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(FileSettingsStore::DefaultDataDir(), "/srv/data/college");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    // A relative XDG_DATA_HOME is ignored, just like an unset one, and the folder under HOME is
    // used.
    EXPECT_EQ(FileSettingsStore::DefaultDataDir(), "/home/u/.local/share/college");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(FileSettingsStore::DefaultDataDir(), "/home/u/.local/share/college");

    // No else branch is needed: the variable was unset above, which is already the state to
    // restore when it had no value.
    if (savedXdg)
        ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    if (savedHome)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace
