#pragma once

// One SQLite connection with a cache of prepared statements. Values always go
// in through bound parameters. Faults throw SqlError; the HTTP layer turns them
// into an error reply, and an open SqlTransaction rolls back on the way out.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class SqlError : public std::runtime_error {
public:
    SqlError(const std::string& what, int code)
        : std::runtime_error(what)
        , code(code)
    {
    }
    int code;
};

class SqlConnection {
public:
    // A prepared statement borrowed from the cache; reset when it goes out of scope.
    class Statement {
    public:
        Statement(Statement&& other) noexcept;
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();

        Statement& Bind(int index, int64_t value);
        Statement& Bind(int index, const std::string& value);
        Statement& BindNull(int index);
        Statement& BindOptional(int index, const std::optional<std::string>& value);

        // True while a row is available.
        bool Step();
        // Runs a statement that returns no rows.
        void Run();

        int64_t Int(int column) const;
        std::string Text(int column) const;
        std::optional<std::string> OptionalText(int column) const;

    private:
        friend class SqlConnection;
        Statement(SqlConnection* owner, sqlite3_stmt* statement, bool* busyFlag, bool owned);
        SqlConnection* owner;
        sqlite3_stmt* statement;
        bool* busyFlag; // cache entry's in-use flag, null for a one-off statement
        bool owned;
    };

    static std::unique_ptr<SqlConnection> Open(const std::string& path);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    Statement Prepare(const std::string& sql);
    // Runs statements without parameters (pragmas, schema, transaction control).
    void Exec(const std::string& sql);
    int64_t LastInsertId() const;
    int Changes() const;

    // Sees the text of every statement prepared on this connection; none: nothing does.
    void ObservePrepares(std::shared_ptr<const std::function<void(const std::string&)>> observer)
    {
        prepareObserver = std::move(observer);
    }

    // Writers of one process queue on this lock instead of polling SQLite's busy handler.
    void SetWriteLock(std::mutex* lock) { writeLock = lock; }
    std::mutex* WriteLock() const { return writeLock; }

private:
    explicit SqlConnection(sqlite3* db);
    [[noreturn]] void Fail(const std::string& action, int code) const;

    struct CachedStatement {
        sqlite3_stmt* statement = nullptr;
        bool busy = false;
    };

    sqlite3* db;
    std::mutex* writeLock = nullptr;
    std::shared_ptr<const std::function<void(const std::string&)>> prepareObserver;
    std::unordered_map<std::string, std::unique_ptr<CachedStatement>> cache;
};

// BEGIN IMMEDIATE takes the write lock at once, so checks made inside the
// transaction still hold when it commits.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection& connection);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void Commit();

private:
    SqlConnection& connection;
    std::unique_lock<std::mutex> writer;
    bool open = true;
};
