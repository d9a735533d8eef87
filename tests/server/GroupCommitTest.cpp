#include "server/store/GroupCommit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class GroupCommitTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder;
        // removing it first clears what an earlier run with the same id may have left.
        folder = std::filesystem::temp_directory_path() / ("college-group-commit-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        database = std::make_unique<Database>((folder / "college.db").string());
        ASSERT_FALSE(database->Open());
        database->Acquire()->Exec("CREATE TABLE marks (id INTEGER PRIMARY KEY, caller INTEGER NOT NULL)");
    }
    void TearDown() override
    {
        // The database is closed before its folder is deleted, so no connection still holds the
        // files.
        database.reset();
        std::filesystem::remove_all(folder);
    }

    // Rows as a connection of its own sees them: only what is committed.
    int64_t Committed(const std::string& where = "1")
    {
        auto reader = SqlConnection::Open((folder / "college.db").string());
        auto count = reader->Prepare("SELECT COUNT(*) FROM marks WHERE " + where);
        count.Step();
        return count.Int(0);
    }

    std::filesystem::path folder;
    std::unique_ptr<Database> database;
};

TEST_F(GroupCommitTest, EachCallerReturnsOnceItsWritesAreCommittedAndAFailureUndoesOnlyItsOwn)
{
    GroupCommit commits(*database);
    constexpr int threads = 12, each = 40;
    std::atomic<int> thrown { 0 }, notCommittedOnReturn { 0 };
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                // Ids never collide, because i stays below 40 and each thread has its own
                // thousand: thread 3 uses 3000 to 3039.
                const int64_t id = t * 1000 + i;
                // Every seventh caller writes, then fails: its row must not stay.
                const bool fails = id % 7 == 0;
                try {
                    const int64_t wrote = commits.Run<int64_t>([&](SqlConnection& connection) {
                        connection.Prepare("INSERT INTO marks (id, caller) VALUES (?, ?)").Bind(1, id).Bind(2, t).Run();
                        // The throw comes after the insert on purpose, so there is a row to undo.
                        if (fails) {
                            throw std::runtime_error("refused");
                        }
                        return id;
                    });
                    // Asked straight after Run returns, while other threads are still writing: a
                    // row that became visible only later would be counted here.
                    if (wrote != id || Committed("id = " + std::to_string(id)) != 1) {
                        ++notCommittedOnReturn;
                    }
                } catch (const std::runtime_error& error) {
                    EXPECT_TRUE(fails);
                    // The caller must get its own exception back, with its text intact, not a
                    // general commit error.
                    EXPECT_STREQ(error.what(), "refused");
                    ++thrown;
                }
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    int expectedFailures = 0;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < each; ++i) {
            // The comparison adds 0 or 1. It comes to 70 failures: 6 in each thread, but 5 in
            // threads 5 and 6. That leaves 480 - 70 = 410 committed rows.
            expectedFailures += (t * 1000 + i) % 7 == 0;
        }
    }
    EXPECT_EQ(notCommittedOnReturn.load(), 0);
    EXPECT_EQ(thrown.load(), expectedFailures);
    EXPECT_EQ(Committed(), threads * each - expectedFailures);
    EXPECT_EQ(Committed("id % 7 = 0"), 0);
}

TEST_F(GroupCommitTest, AFailedCommitFailsEveryCallerOfItsBatch)
{
    GroupCommit commits(*database);
    // A write that breaks the table's constraint only at commit time is hard to make;
    // a database that can no longer be written stands in for a full disk. The
    // batches run on the connection kept for them.
    database->AcquireKept()->Exec("PRAGMA query_only = ON");
    EXPECT_THROW(commits.Run<int>([](SqlConnection& connection) {
        connection.Prepare("INSERT INTO marks (id, caller) VALUES (1, 1)").Run();
        return 1;
    }),
        SqlError);
    EXPECT_EQ(Committed(), 0);
}

} // namespace
