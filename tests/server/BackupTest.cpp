// college-server backup and restore against a SQLite database that a server keeps
// writing to: every copy is of one moment, restores refuse a database in use.
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs the server binary's backup, restore and check commands as child processes while the
// fixture's server works on the same SQLite file. Load threads earn and spend points over HTTP as
// copies are taken, and the ledger in the restored files is then added up to find a copy that
// caught a half-finished change. Other tests cover who may hold the database: a restore is refused
// while a server has it, and a server does not start while a restore has it. The load threads use
// the fixture's server, so they are joined before it goes away.
std::filesystem::path BackupServerBinary()
{
    // Starts from the running executable, so the working directory does not matter: for
    // /b/tests/run the result is /b/server/college-server.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "server" / "college-server";
}

struct CommandRun {
    // Stays -1 when the command could not be started, and is also -1 when it did not exit
    // normally, so neither passes for a refusal with code 1.
    int exitCode = -1;
    std::string output;
};

// The server binary with these arguments (plain paths of the test's own folder).
CommandRun RunServerCommand(const std::vector<std::string>& arguments)
{
    // Single quotes keep the shell from splitting or expanding a path.
    std::string command = "'" + BackupServerBinary().string() + "'";
    for (const auto& argument : arguments) {
        command += " '" + argument + "'";
    }
    // popen reads standard output alone; the error messages the tests search for have to be joined
    // to it.
    command += " 2>&1";
    CommandRun ran;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return ran;
    }
    char buffer[4096];
    // Reads to the end before pclose, so a child with much output is not cut off or left blocked
    // on a full pipe.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        ran.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, from which the exit code has to be extracted.
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Rows of a query over a copy, each row's columns as numbers.
std::vector<std::vector<int64_t>> CopyRows(const std::filesystem::path& file, const char* sql)
{
    std::vector<std::vector<int64_t>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed;
        // closing null is harmless.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << file;
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // After a failed prepare the statement is null and the loop is skipped, leaving an empty
    // result beside the recorded failure.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<int64_t> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            row.push_back(sqlite3_column_int64(statement, i));
        }
        rows.push_back(row);
    }
    // Finalize comes first, because sqlite3_close refuses a connection that still has statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// For each user of the load: balance, points credited, points spent, lessons bought.
const char* const ledgerByUser
    = "SELECT u.id, u.points, (SELECT COALESCE(SUM(points), 0) FROM rewards r WHERE r.user_id = u.id), "
      "(SELECT COALESCE(SUM(price), 0) FROM lesson_purchases p WHERE p.user_id = u.id), "
      "(SELECT COUNT(*) FROM lesson_purchases p WHERE p.user_id = u.id) FROM users u WHERE u.sub LIKE 'load-%'";

// Adds a purchase load to the fixture. The thread list is used by the test thread alone, while the
// flag and both counters are shared with the load threads and therefore atomic.
class BackupTest : public ServerFixture {
protected:
    std::filesystem::path Database() const { return folder / "college.db"; }

    // Users that each earn a lesson's price and buy it, lesson after lesson, until stopped.
    void StartLoad(int users)
    {
        auto lessons = CopyRows(Database(), "SELECT id, price FROM lessons ORDER BY course_id, sort_order");
        ASSERT_FALSE(lessons.empty());
        for (int i = 0; i < users; ++i) {
            // Signing in happens here and not in the thread, so all load users exist once
            // StartLoad returns and every later copy contains them.
            const std::string session = SignIn("facebook", "load-" + std::to_string(i));
            const int64_t uid = Profile(session)["uid"].get<int64_t>();
            // Everything but this is captured by value, since the locals are gone while the thread
            // still runs.
            load.emplace_back([this, session, uid, lessons, i] {
                // The flag is read between lessons, so a reward already begun is still followed by
                // its purchase.
                for (size_t next = 0; next < lessons.size() && !stop; ++next) {
                    // A lesson priced 0 still earns 1 point. The last argument differs for each
                    // user and lesson: user 2's sixth lesson sends load-2-5.
                    auto reward = Reward(uid, std::max<int64_t>(lessons[next][1], 1), rewardSecret,
                        "load-" + std::to_string(i) + "-" + std::to_string(next));
                    if (!reward || reward->status != 200) {
                        ++failures;
                    }
                    // The reply is not examined, so purchases counts finished requests; what was
                    // really bought is read from the copies.
                    Get("/api/college/purchase_lesson/" + std::to_string(lessons[next][0]), session);
                    ++purchases;
                }
            });
        }
    }

    void StopLoad()
    {
        stop = true;
        for (auto& thread : load) {
            thread.join();
        }
        // Clearing makes a second call harmless, which matters because TearDown calls this again
        // after a test has; a thread can be joined once.
        load.clear();
    }

    void TearDown() override
    {
        // A failed ASSERT leaves the test before its own StopLoad. Destroying a thread that was
        // not joined would end the process.
        StopLoad();
        ServerFixture::TearDown();
    }

    std::vector<std::thread> load;
    std::atomic<bool> stop {false};
    std::atomic<int> purchases {0};
    std::atomic<int> failures {0};
};

TEST_F(BackupTest, CopiesTakenUnderPurchasesAreEachOfOneMomentAndRestoreIntoNewFiles)
{
    StartLoad(4);
    std::vector<std::filesystem::path> copies;
    for (int i = 0; i < 3; ++i) {
        // Each copy only once purchases have moved on since the last.
        const int seen = purchases;
        // Waits for five more finished purchases, for about two seconds at most, and then copies
        // anyway.
        for (int wait = 0; wait < 200 && purchases < seen + 5; ++wait) {
            std::this_thread::sleep_for(10ms);
        }
        const auto copy = folder / ("backup-" + std::to_string(i) + ".db");
        const CommandRun ran = RunServerCommand({"backup", copy.string(), "--db", Database().string()});
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
        copies.push_back(copy);
    }
    // Stops the load before failures is read, so no thread can still add to it.
    StopLoad();
    EXPECT_EQ(failures, 0);

    // Starts below zero so that a first copy without purchases would pass the comparison.
    int64_t previousBought = -1;
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(copies[i].string());
        EXPECT_FALSE(std::filesystem::exists(copies[i].string() + "-wal")) << "a backup is one file";
        const auto restored = folder / ("restored-" + std::to_string(i) + ".db");
        const CommandRun ran = RunServerCommand({"restore", copies[i].string(), "--db", restored.string()});
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
        // Reads the restored file and not the copy, so one query covers both backup and restore.
        const auto users = CopyRows(restored, ledgerByUser);
        ASSERT_EQ(users.size(), 4u);
        int64_t bought = 0;
        // Credits of 30 and 20 with one lesson bought for 30 must leave a balance of 20. This
        // needs any opening balance of a new user to be in the rewards table too.
        for (const auto& user : users) {
            // A copy torn between a credit and a purchase, or mid-purchase, breaks this.
            EXPECT_EQ(user[1], user[2] - user[3]) << "user " << user[0];
            bought += user[4];
        }
        EXPECT_GE(bought, previousBought) << "copies go forward in time";
        previousBought = bought;
        EXPECT_EQ(CopyRows(restored, "SELECT COUNT(*) FROM lessons"), CopyRows(copies[i], "SELECT COUNT(*) FROM lessons"));
    }
    // If every wait above was met, at least 5, 10 and then 15 purchase requests had finished
    // before the three copies.
    EXPECT_GT(previousBought, 10) << "the copies were taken while purchases went on";
}

TEST_F(BackupTest, RestoreIsRefusedWhileAServerHoldsTheDatabaseAndBadCopiesAreRefused)
{
    const auto copy = folder / "copy.db";
    // Backing up works beside a running server; it is restoring over its database that is refused.
    ASSERT_EQ(RunServerCommand({"backup", copy.string(), "--db", Database().string()}).exitCode, 0);

    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        const char* message;
    };
    const auto notSqlite = folder / "notes.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // command reads it.
    std::ofstream(notSqlite) << "not a database";
    // A sound SQLite file without College's tables, so it gets past the integrity check and is
    // refused for its content.
    const auto foreign = folder / "foreign.db";
    sqlite3* db = nullptr;
    sqlite3_open(foreign.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const Case cases[] = {
        {"over the live database", {"restore", copy.string(), "--db", Database().string()}, "a server is using"},
        {"over an existing backup", {"backup", copy.string(), "--db", Database().string()}, "never overwrites"},
        {"from no file", {"restore", (folder / "missing.db").string(), "--db", (folder / "n.db").string()}, "no backup at"},
        {"from a text file", {"restore", notSqlite.string(), "--db", (folder / "n.db").string()}, "integrity"},
        {"from another program's database", {"restore", foreign.string(), "--db", (folder / "n.db").string()}, "no College database"},
        {"a missing database", {"backup", (folder / "b.db").string(), "--db", (folder / "none.db").string()}, "no database at"},
        {"onto PostgreSQL", {"restore", copy.string(), "--db", "postgresql://college@localhost/college"}, "pg_dump"},
    };
    for (const auto& c : cases) {
        const CommandRun ran = RunServerCommand(c.arguments);
        // Exactly 1 is expected, so a crash or a command that did not start is not taken for a
        // refusal.
        EXPECT_EQ(ran.exitCode, 1) << c.label << ": " << ran.output;
        EXPECT_NE(ran.output.find(c.message), std::string::npos) << c.label << ": " << ran.output;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "n.db")) << "a refused restore makes no database";

    // Once the server has stopped the restore goes through, and the next server starts on
    // the restored database.
    server.reset();
    const CommandRun ran = RunServerCommand({"restore", copy.string(), "--db", Database().string()});
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    StartServer();
    EXPECT_EQ(Get("/api/college/topics")["data"].size(), CopyRows(copy, "SELECT COUNT(*) FROM topics")[0][0]);
}

TEST_F(BackupTest, AServerDoesNotStartWhileARestoreHoldsTheDatabase)
{
    // The fixture's server has to let go of the database first, or the exclusive lock could not be
    // taken.
    server.reset();
    std::string error;
    // Taking the lock directly plays a restore in progress and holds it for as long as the test
    // needs, with no timing involved.
    auto restoring = DatabaseLock::Take(Database().string(), DatabaseLock::Kind::exclusive, error);
    ASSERT_TRUE(restoring) << error;
    CourseServer::Settings settings;
    settings.config.loginPayloadKey = payloadKey;
    settings.config.providerSecret = providerSecret;
    settings.config.rewardSecret = rewardSecret;
    settings.dbPath = Database().string();
    settings.dataDir = folder.string();
    settings.enableTls = false;
    settings.log = [](const std::string&) {};
    CourseServer blocked(settings);
    // Start returns a message on failure and nothing on success, which is why the last check of
    // this test expects false.
    const auto failure = blocked.Start();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("a restore of"), std::string::npos) << *failure;
    // Releasing the lock is the only change before the second server starts with the same
    // settings.
    restoring.reset();
    CourseServer started(settings);
    EXPECT_FALSE(started.Start());
}

TEST_F(BackupTest, ARestoredCopyPassesTheOperatorsCheck)
{
    // `college-server check` is the operators' consistency check of catalogue and ledger.
    const CommandRun usage = RunServerCommand({"--help"});
    if (usage.output.find("college-server check") == std::string::npos) {
        GTEST_SKIP() << "this build has no `college-server check` yet";
    }
    StartLoad(3);
    // Gives the load time to write, so the copy is taken amid purchases; unlike the first test,
    // this one does not wait for a count.
    std::this_thread::sleep_for(300ms);
    const auto copy = folder / "checked-backup.db";
    ASSERT_EQ(RunServerCommand({"backup", copy.string(), "--db", Database().string()}).exitCode, 0);
    StopLoad();
    const auto restored = folder / "checked.db";
    ASSERT_EQ(RunServerCommand({"restore", copy.string(), "--db", restored.string()}).exitCode, 0);
    const CommandRun check = RunServerCommand({"check", "--db", restored.string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

} // namespace
