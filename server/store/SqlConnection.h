#pragma once

// One database connection of either backend, with a cache of prepared
// statements. Values always go in through bound parameters ("?" in the SQL
// text). Faults throw SqlError; the HTTP layer turns them into an error
// reply, and an open SqlTransaction rolls back on the way out.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

class SqlError : public std::runtime_error {
public:
    SqlError(const std::string& what, int code, bool unavailable = false)
        : std::runtime_error(what)
        , code(code)
        , unavailable(unavailable)
    {
    }
    int code;
    // The database cannot be reached (down, restarting, no free connection): worth a retry later.
    bool unavailable;
};

// A prepared statement of one backend.
class SqlStatement {
public:
    virtual ~SqlStatement() = default;
    virtual void Bind(int index, int64_t value) = 0;
    virtual void Bind(int index, const std::string& value) = 0;
    virtual void BindNull(int index) = 0;
    // Runs the statement on the first call; true while a row is available.
    virtual bool Step() = 0;
    virtual int64_t Int(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    // Forgets the bindings and the rows, ready for the next use.
    virtual void Reset() = 0;
};

class SqlConnection {
public:
    enum class Dialect { sqlite, postgres };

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
        Statement(SqlStatement* statement, bool* busyFlag, std::unique_ptr<SqlStatement> owned);
        SqlStatement* statement;
        bool* busyFlag; // cache entry's in-use flag, null for a one-off statement
        std::unique_ptr<SqlStatement> owned;
    };

    // Opens a SQLite file (for tools and tests; the server goes through Database).
    static std::unique_ptr<SqlConnection> Open(const std::string& path);

    virtual ~SqlConnection() = default;
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    Statement Prepare(const std::string& sql);
    // Runs fixed statements without parameters (pragmas, schema, transaction control).
    virtual void Exec(const std::string& sql) = 0;
    virtual int64_t LastInsertId() = 0;
    // Rows changed by the last statement run on this connection.
    virtual int Changes() const = 0;

    // A write transaction: on SQLite it holds the database's write lock from the
    // start; on PostgreSQL rows are locked by the statements that need it.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;

    // Appended to a SELECT inside a transaction to lock the rows it reads
    // against other writers until the end of the transaction.
    virtual const char* RowLock() const = 0;
    virtual Dialect Kind() const = 0;
    // True once the connection is lost; the pool then drops it.
    virtual bool Broken() const { return false; }

    // Sees the text of every statement prepared on this connection; none: nothing does.
    void ObservePrepares(std::shared_ptr<const std::function<void(const std::string&)>> observer)
    {
        prepareObserver = std::move(observer);
    }

protected:
    SqlConnection() = default;
    // A statement kept in the cache for the connection's life.
    virtual std::unique_ptr<SqlStatement> PrepareNew(const std::string& sql) = 0;
    // A statement used once while the cached copy is busy; it must leave nothing behind.
    virtual std::unique_ptr<SqlStatement> PrepareOnce(const std::string& sql) { return PrepareNew(sql); }
    // Backends call this before closing their handle.
    void ClearCache() { cache.clear(); }

private:
    struct CachedStatement {
        std::unique_ptr<SqlStatement> statement;
        bool busy = false;
    };
    std::unordered_map<std::string, std::unique_ptr<CachedStatement>> cache;
    std::shared_ptr<const std::function<void(const std::string&)>> prepareObserver;
};

class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection& connection);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void Commit();

private:
    SqlConnection& connection;
    bool open = true;
};
