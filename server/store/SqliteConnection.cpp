#include "server/store/SqliteConnection.h"

#include "server/store/WalCheckpointer.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The database holds names, e-mails, numbers and push tokens: a new file is
// readable by its owner only. SQLite gives its -wal and -shm files the mode of
// the database file, so they follow.
void CreatePrivately(const std::string& path)
{
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) {
        return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        throw SqlError("cannot create database " + path + ": " + std::strerror(errno), 0, true);
    }
}

class SqliteStatement : public SqlStatement {
public:
    SqliteStatement(const SqliteConnection& owner, sqlite3_stmt* statement)
        : owner(owner)
        , statement(statement)
    {
    }
    ~SqliteStatement() override { sqlite3_finalize(statement); }

    void Bind(int index, int64_t value) override { Check(sqlite3_bind_int64(statement, index, value)); }

    void Bind(int index, const std::string& value) override
    {
        Check(sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }

    void BindNull(int index) override { Check(sqlite3_bind_null(statement, index)); }

    bool Step() override
    {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        owner.Fail("step", rc);
    }

    int64_t Int(int column) const override { return sqlite3_column_int64(statement, column); }

    std::string Text(int column) const override
    {
        const auto* text = sqlite3_column_text(statement, column);
        const int size = sqlite3_column_bytes(statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
    }

    bool IsNull(int column) const override { return sqlite3_column_type(statement, column) == SQLITE_NULL; }

    void Reset() override
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

private:
    void Check(int rc) const
    {
        if (rc != SQLITE_OK) {
            owner.Fail("bind", rc);
        }
    }

    const SqliteConnection& owner;
    sqlite3_stmt* statement;
};

} // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::string& path, std::mutex* writeLock)
{
    CreatePrivately(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw SqlError("cannot open database " + path + ": " + message, rc, true);
    }
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db, writeLock));
    // Writers queue behind each other instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    connection->Exec("PRAGMA foreign_keys = ON");
    // A connection's own setting, not the file's: in write-ahead mode NORMAL still
    // survives a crash of the process, and spares a sync on every commit.
    connection->Exec("PRAGMA synchronous = NORMAL");
    return connection;
}

SqliteConnection::SqliteConnection(sqlite3* db, std::mutex* writeLock)
    : db(db)
    , writeLock(writeLock)
{
}

SqliteConnection::~SqliteConnection()
{
    ClearCache();
    sqlite3_close(db);
}

std::unique_ptr<SqlStatement> SqliteConnection::PrepareNew(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        Fail("prepare", rc);
    }
    return std::make_unique<SqliteStatement>(*this, statement);
}

void SqliteConnection::Exec(const std::string& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqlError("exec: " + message, rc, rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    }
}

void SqliteConnection::UseWriteAheadLog()
{
    // Changing the journal mode takes the file's lock without SQLite's busy
    // handler: a process opening the file at the same moment makes it fail at
    // once, so it is retried for as long as a writer would wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        try {
            Exec("PRAGMA journal_mode = WAL");
            break;
        } catch (const SqlError& error) {
            if (!error.unavailable || std::chrono::steady_clock::now() > deadline) {
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

void SqliteConnection::CheckpointOn(WalCheckpointer& checkpointer)
{
    checkpointer.Watch(db);
}

int64_t SqliteConnection::LastInsertId()
{
    return sqlite3_last_insert_rowid(db);
}

int SqliteConnection::Changes() const
{
    return sqlite3_changes(db);
}

void SqliteConnection::Begin()
{
    if (writeLock) {
        writer = std::unique_lock(*writeLock);
    }
    try {
        Exec("BEGIN IMMEDIATE");
    } catch (...) {
        if (writer.owns_lock()) {
            writer.unlock();
        }
        throw;
    }
}

void SqliteConnection::Commit()
{
    Exec("COMMIT");
    if (writer.owns_lock()) {
        writer.unlock();
    }
}

void SqliteConnection::Rollback() noexcept
{
    try {
        Exec("ROLLBACK");
    } catch (const SqlError&) {
        // Nothing more to undo: SQLite already rolled back on its own.
    }
    if (writer.owns_lock()) {
        writer.unlock();
    }
}

void SqliteConnection::Fail(const std::string& action, int code) const
{
    const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    throw SqlError(action + ": " + sqlite3_errmsg(db), code, busy);
}
