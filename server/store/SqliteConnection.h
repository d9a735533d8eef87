#pragma once

// A connection to a SQLite file. Writers of one process queue on a shared
// mutex instead of polling SQLite's busy handler; BEGIN IMMEDIATE takes the
// file's write lock at once, so checks made inside a transaction still hold
// when it commits, across processes too.

#include "server/store/SqlConnection.h"

#include <mutex>

class WalCheckpointer;
struct sqlite3;

class SqliteConnection : public SqlConnection {
public:
    // `writeLock` may be null (a connection of its own, outside the pool).
    static std::unique_ptr<SqliteConnection> Open(const std::string& path, std::mutex* writeLock);
    ~SqliteConnection() override;

    void Exec(const std::string& sql) override;
    // Puts the file in WAL mode (kept in the file); this connection syncs at checkpoints only.
    void UseWriteAheadLog();
    // Leaves this connection's checkpoints to `checkpointer`, which must outlive it.
    void CheckpointOn(WalCheckpointer& checkpointer);
    int64_t LastInsertId() override;
    int Changes() const override;
    void Begin() override;
    void Commit() override;
    void Rollback() noexcept override;
    const char* RowLock() const override { return ""; }
    Dialect Kind() const override { return Dialect::sqlite; }

    [[noreturn]] void Fail(const std::string& action, int code) const;

protected:
    std::unique_ptr<SqlStatement> PrepareNew(const std::string& sql) override;

private:
    SqliteConnection(sqlite3* db, std::mutex* writeLock);

    sqlite3* db;
    std::mutex* writeLock;
    std::unique_lock<std::mutex> writer;
};
