// The SQLite pool's connections: each one set up alike, whichever opened first.

#include "server/store/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

TEST(SqlitePool, EveryConnectionKeepsTheWriteAheadLogsSyncMode)
{
    const auto folder = std::filesystem::temp_directory_path() / ("college-pool-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        Database database((folder / "college.db").string());
        auto failure = database.Open(SeedSize {});
        ASSERT_FALSE(failure) << *failure;

        // Held together, so the later ones are opened fresh rather than reused.
        auto first = database.Acquire();
        auto second = database.Acquire();
        auto third = database.Acquire();
        for (auto* lease : { &first, &second, &third }) {
            auto mode = (*lease)->Prepare("PRAGMA synchronous");
            ASSERT_TRUE(mode.Step());
            EXPECT_EQ(mode.Int(0), 1) << "NORMAL is 1; FULL (2) costs a sync on every commit";
            auto journal = (*lease)->Prepare("PRAGMA journal_mode");
            ASSERT_TRUE(journal.Step());
            EXPECT_EQ(journal.Text(0), "wal");
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
