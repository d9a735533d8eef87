#include "server/store/Database.h"
#include "server/store/WalCheckpointer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class WalCheckpointTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("college-wal-checkpoint-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "college.db").string();
        database = std::make_unique<Database>(Database::Settings {path, {}, 4, false});
        ASSERT_FALSE(database->Open());
        database->Acquire()->Exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body BLOB NOT NULL)");
    }
    void TearDown() override
    {
        database.reset();
        fs::remove_all(folder);
    }

    // Commits of about `pages` pages each, on pool and kept connections in turn.
    void Write(int commits, int pages)
    {
        for (int i = 0; i < commits; ++i) {
            auto connection = i % 2 ? database->Acquire() : database->AcquireKept();
            SqlTransaction transaction(*connection);
            connection->Prepare("INSERT INTO notes (body) VALUES (zeroblob(?))").Bind(1, int64_t {pages} * 4096).Run();
            transaction.Commit();
        }
    }

    // Frames in the log and frames of it already copied into the file, as a
    // passive checkpoint of a connection of its own reports them.
    std::pair<int64_t, int64_t> LogFrames()
    {
        auto reader = SqlConnection::Open(path);
        auto check = reader->Prepare("PRAGMA wal_checkpoint(PASSIVE)");
        check.Step();
        return {check.Int(1), check.Int(2)};
    }

    fs::path folder;
    std::string path;
    std::unique_ptr<Database> database;
};

TEST_F(WalCheckpointTest, TheLogIsCheckpointedOffTheWritersAndStartsOverOnceCopied)
{
    const auto before = database->CheckpointsRun();
    // Three times the threshold, in commits of 50 pages.
    Write(3 * WalCheckpointer::thresholdPages / 50, 50);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (database->CheckpointsRun() == before && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(database->CheckpointsRun(), before);
    // Wait for the checkpoint in progress to end: a passive one of our own then
    // finds the log wholly copied, or copies the rest.
    const auto [frames, copied] = LogFrames();
    EXPECT_EQ(copied, frames);
    // The next writer starts the log over instead of letting it grow.
    Write(1, 1);
    const auto [afterFrames, afterCopied] = LogFrames();
    EXPECT_LT(afterFrames, WalCheckpointer::thresholdPages) << "the log kept growing";
    EXPECT_EQ(afterCopied, afterFrames);
}

TEST_F(WalCheckpointTest, UnderSteadyWritesTheLogStaysWithinItsLimit)
{
    // Twenty times the threshold with no pause for the checkpointer to catch up in.
    Write(20 * WalCheckpointer::thresholdPages / 50, 50);
    // The log file is written over from its start each time the log starts over:
    // its size is the longest the log ever was.
    const auto frame = 24 + 4096;
    EXPECT_LE(fs::file_size(path + "-wal"), 32 + (WalCheckpointer::limitPages + 2 * 50) * frame);
}

TEST_F(WalCheckpointTest, TheKeptConnectionIsLentToOneHolderAtATime)
{
    auto kept = database->AcquireKept();
    // A second writer asking meanwhile gets a pool connection and still writes.
    {
        auto other = database->AcquireKept();
        SqlTransaction transaction(*other);
        other->Prepare("INSERT INTO notes (body) VALUES (x'01')").Run();
        transaction.Commit();
    }
    auto count = kept->Prepare("SELECT COUNT(*) FROM notes");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int(0), 1);
}

} // namespace
