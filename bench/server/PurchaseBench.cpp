// Lesson purchases, one after another on one thread and from several threads at once,
// through the server's store (every check, every purchase committed before it
// returns), next to SQLite's own rate for the same writes: a plain loop of BEGIN
// IMMEDIATE, the points update, the purchase insert, the sales update and COMMIT on
// the same file settings (WAL, synchronous NORMAL).

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "server/store/CourseStore.h"
#include "server/store/Database.h"

namespace fs = std::filesystem;

namespace {

// Compares two ways of writing purchases to one SQLite file that a shared fixture seeds on first
// use. The plain loop opens its own connection to that file, while the other benchmark goes
// through CourseStore, alone and then on eight threads. Both walk through the users first and the
// lessons second, and the plain loop shifts its buyer ids so its rows stay apart from the store's.
// Data written by one benchmark is still there for the next, as the folder goes only when the
// process ends.
constexpr int64_t benchUsers = 2000;

// A null store is the sign that setup failed; both benchmarks test it before touching users or
// lessons.
struct Fixture {
    fs::path folder;
    std::unique_ptr<Database> database;
    std::unique_ptr<CourseStore> store;
    int64_t lessons = 0;
    std::vector<int64_t> users;

    Fixture() {
        // The process id keeps two benches running at once out of each other's files; the removal
        // clears what an earlier process with the same id left.
        folder = fs::temp_directory_path() / ("college-purchase-bench-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        database = std::make_unique<Database>((folder / "college.db").string());
        // Open returns something true on failure, so this leaves the store null.
        if (database->Open(SeedSize{1000, benchUsers})) return;
        store = std::make_unique<CourseStore>(*database);
        auto connection = database->Acquire();
        auto count = connection->Prepare("SELECT COUNT(*) FROM lessons");
        count.Step();
        lessons = count.Int(0);
        // Gives each user enough points to keep buying: at the plain loop's price of 10, 100
        // million purchases.
        connection->Exec("UPDATE users SET points = 1000000000");
        auto list = connection->Prepare("SELECT id FROM users ORDER BY id");
        while (list.Step()) users.push_back(list.Int(0));
    }
    // The store was built on the database, so it goes first, and both go before their files are
    // deleted.
    ~Fixture() {
        store.reset();
        database.reset();
        fs::remove_all(folder);
    }
};

// A local static is built once even when eight threads arrive together, so they all share one
// store.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Each call buys the next lesson in lesson order for one of the users, so every
// purchase passes its checks and writes.
std::atomic<int64_t> nextPurchase{0};

void BM_StorePurchaseLesson(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.store) {
        state.SkipWithError("the database did not open");
        return;
    }
    int64_t refused = 0;
    for (auto _ : state) {
        // The counter is shared by the threads and never reset, so the threaded run goes on where
        // the single one stopped instead of buying the same lessons again.
        const int64_t n = nextPurchase.fetch_add(1);
        const int64_t user = f.users[static_cast<std::size_t>(n % static_cast<int64_t>(f.users.size()))];
        // With 2000 users, n = 4001 gives the user at index 1 and lesson 4001 / 2000 + 1 = 3.
        // Lesson ids are taken to run from 1 to the lesson count.
        const int64_t lesson = n / static_cast<int64_t>(f.users.size()) % f.lessons + 1;
        refused += f.store->PurchaseLesson(user, lesson, 1800000000) != CourseStore::PurchaseOutcome::success;
    }
    // Counted per thread and added up by the library; anything above 0 means some calls did not do
    // the full write.
    state.counters["refused"] = static_cast<double>(refused);
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainSqliteSameWrites(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.store) {
        state.SkipWithError("the database did not open");
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_open((f.folder / "college.db").c_str(), &db);
    // This setting belongs to a connection and has to be made here, whereas WAL mode is stored in
    // the database file.
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 5000);
    // Prepared once outside the timed loop, so parsing the SQL is not part of the measured rate.
    sqlite3_stmt *points = nullptr, *insert = nullptr, *sales = nullptr;
    sqlite3_prepare_v2(db, "UPDATE users SET points = points - ? WHERE id = ? AND points >= ?", -1, &points, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO lesson_purchases (user_id, lesson_id, price, created_at) VALUES (?, ?, ?, ?)", -1,
                       &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE courses SET sales = sales + 1 WHERE id = ?", -1, &sales, nullptr);
    int64_t n = 0;
    for (auto _ : state) {
        const int64_t user = f.users[static_cast<std::size_t>(n % static_cast<int64_t>(f.users.size()))];
        const int64_t lesson = (n / static_cast<int64_t>(f.users.size())) % f.lessons + 1;
        ++n;
        // Takes the write lock at once rather than at the first update.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(points, 1, 10);
        sqlite3_bind_int64(points, 2, user);
        sqlite3_bind_int64(points, 3, 10);
        sqlite3_step(points);
        // A statement that has been stepped must be reset before new values can be bound to it in
        // the next round.
        sqlite3_reset(points);
        // User 5 is written as 1000005, apart from the store's purchases.
        sqlite3_bind_int64(insert, 1, user + 1000000);
        sqlite3_bind_int64(insert, 2, lesson);
        sqlite3_bind_int64(insert, 3, 10);
        sqlite3_bind_int64(insert, 4, 1800000000);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        // Maps lessons onto course ids 1 to 1000: lesson 999 gives 1000, lesson 1000 gives 1.
        sqlite3_bind_int64(sales, 1, lesson % 1000 + 1);
        sqlite3_step(sales);
        sqlite3_reset(sales);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("commit failed");
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    sqlite3_finalize(points);
    sqlite3_finalize(insert);
    sqlite3_finalize(sales);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_PlainSqliteSameWrites)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(1.0));
// Real time: a purchase waits for the writer thread, whose work the caller's CPU time misses.
BENCHMARK(BM_StorePurchaseLesson)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(1.0))->UseRealTime();
BENCHMARK(BM_StorePurchaseLesson)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(1.0))->Threads(8)->UseRealTime();

COLLEGE_BENCHMARK_MAIN();
