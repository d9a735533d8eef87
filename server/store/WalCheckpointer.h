#pragma once

// Checkpoints a SQLite file's write-ahead log on a thread of its own. The server's
// connections would otherwise copy the log back into the file, and sync it, inside
// the commit that crossed the threshold, holding every other writer up meanwhile.
// The threshold is SQLite's own (1000 pages); the checkpoint is the same passive one
// SQLite would run, so durability is unchanged. Under steady writes a checkpoint
// beside the writers never catches up with the end of the log, and the log only
// starts over once wholly copied: past a limit the committing connection itself
// copies what is left, while it still holds the write lock, as SQLite would.
// Programs without a checkpointer (the operator's tools) keep SQLite's own.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

class WalCheckpointer {
public:
    static constexpr int thresholdPages = 1000;
    // The log's length at most, give or take one transaction.
    static constexpr int limitPages = 4 * thresholdPages;

    explicit WalCheckpointer(const std::string& path);
    // Runs a last checkpoint and stops; every watched connection must be closed by then.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Hands the checkpoints of `db` (a connection to the same file) to this
    // checkpointer; the connection must be closed before the checkpointer goes.
    void Watch(sqlite3* db);
    // Checkpoints run so far (for tests).
    uint64_t Runs();

private:
    static int OnCommit(void* self, sqlite3* db, const char* name, int pages);
    void Request();
    void Run();
    void Checkpoint(sqlite3* on);

    sqlite3* db = nullptr;
    // Held while a checkpoint runs: SQLite lets one run at a time and fails the others at once.
    std::mutex checkpointing;
    std::mutex mutex;
    std::condition_variable wanted;
    bool pending = false;
    bool stopping = false;
    uint64_t runs = 0;
    std::thread thread;
};
