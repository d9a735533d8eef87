#include "server/store/WalCheckpointer.h"

#include <sqlite3.h>

WalCheckpointer::WalCheckpointer(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        return;
    }
    sqlite3_busy_timeout(db, 10000);
    // The checkpoint syncs as the server's own connections would.
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(db, 0);
    thread = std::thread([this] { Run(); });
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wanted.notify_one();
    if (thread.joinable()) {
        thread.join();
    }
    sqlite3_close(db);
}

void WalCheckpointer::Watch(sqlite3* connection)
{
    // Replaces SQLite's automatic checkpoint on this connection; without a
    // connection of its own the checkpointer leaves SQLite's in place.
    if (db) {
        sqlite3_wal_hook(connection, &WalCheckpointer::OnCommit, this);
    }
}

uint64_t WalCheckpointer::Runs()
{
    std::lock_guard lock(mutex);
    return runs;
}

int WalCheckpointer::OnCommit(void* self, sqlite3* db, const char*, int pages)
{
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (pages >= limitPages) {
        checkpointer->Checkpoint(db);
    } else if (pages >= thresholdPages) {
        checkpointer->Request();
    }
    return SQLITE_OK;
}

void WalCheckpointer::Checkpoint(sqlite3* on)
{
    // Passive: never waits for readers or writers. A checkpoint that could not
    // finish is asked for again by the next commit over the threshold.
    std::lock_guard lock(checkpointing);
    sqlite3_wal_checkpoint_v2(on, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void WalCheckpointer::Request()
{
    {
        std::lock_guard lock(mutex);
        if (pending) {
            return;
        }
        pending = true;
    }
    wanted.notify_one();
}

void WalCheckpointer::Run()
{
    std::unique_lock lock(mutex);
    while (true) {
        wanted.wait(lock, [this] { return pending || stopping; });
        const bool last = stopping;
        pending = false;
        lock.unlock();
        Checkpoint(db);
        lock.lock();
        ++runs;
        if (last) {
            break;
        }
    }
}
