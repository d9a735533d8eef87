/*
 * Wraps a SQLite connection, its prepared statements and its write transactions, turning SQLite
 * errors into SqlError. Prepare hands out a Statement from a cache keyed by the SQL text; the
 * caller binds values, steps through the rows and reads columns, and destroying the Statement
 * frees the cached copy for reuse. SqlTransaction holds the shared write lock from before BEGIN
 * until it is destroyed, and rolls back unless Commit succeeded.
 */
#include "server/SqlConnection.h"

#include <sqlite3.h>

SqlConnection::Statement::Statement(SqlConnection* owner, sqlite3_stmt* statement, bool* busyFlag, bool owned)
    : owner(owner)
    , statement(statement)
    , busyFlag(busyFlag)
    , owned(owned)
{
}

SqlConnection::Statement::Statement(Statement&& other) noexcept
    : owner(other.owner)
    , statement(other.statement)
    , busyFlag(other.busyFlag)
    , owned(other.owned)
{
    // The emptied source must not reset or finalize the statement that now belongs to the new
    // object.
    other.statement = nullptr;
    other.busyFlag = nullptr;
    other.owned = false;
}

SqlConnection::Statement::~Statement()
{
    if (!statement) {
        return;
    }
    if (owned) {
        sqlite3_finalize(statement);
        return;
    }
    // The reset ends a query left halfway, which would otherwise keep its read transaction open.
    // Clearing the bindings stops the next user from inheriting old values.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (busyFlag) {
        *busyFlag = false;
    }
}

SqlConnection::Statement& SqlConnection::Statement::Bind(int index, int64_t value)
{
    if (int rc = sqlite3_bind_int64(statement, index, value); rc != SQLITE_OK) {
        owner->Fail("bind", rc);
    }
    return *this;
}

SqlConnection::Statement& SqlConnection::Statement::Bind(int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller may pass a temporary. Parameter
    // indexes start at 1, result columns at 0.
    if (int rc = sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        rc != SQLITE_OK) {
        owner->Fail("bind", rc);
    }
    return *this;
}

SqlConnection::Statement& SqlConnection::Statement::BindNull(int index)
{
    if (int rc = sqlite3_bind_null(statement, index); rc != SQLITE_OK) {
        owner->Fail("bind", rc);
    }
    return *this;
}

SqlConnection::Statement& SqlConnection::Statement::BindOptional(int index, const std::optional<std::string>& value)
{
    return value ? Bind(index, *value) : BindNull(index);
}

bool SqlConnection::Statement::Step()
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    owner->Fail("step", rc);
}

void SqlConnection::Statement::Run()
{
    while (Step()) {
    }
}

int64_t SqlConnection::Statement::Int(int column) const
{
    return sqlite3_column_int64(statement, column);
}

std::string SqlConnection::Statement::Text(int column) const
{
    // The text is fetched before its size, because the fetch may convert the value and change its
    // length. NULL becomes an empty string.
    const auto* text = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

std::optional<std::string> SqlConnection::Statement::OptionalText(int column) const
{
    // The type must be read before Text, whose conversion can make it meaningless.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return Text(column);
}

std::unique_ptr<SqlConnection> SqlConnection::Open(const std::string& path)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // A failed open can still leave a handle to close, and its message has to be copied first.
        sqlite3_close(db);
        throw SqlError("cannot open database " + path + ": " + message, rc);
    }
    std::unique_ptr<SqlConnection> connection(new SqlConnection(db));
    // Writers queue behind each other instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    // SQLite keeps this setting per connection, so each one must turn it on.
    connection->Exec("PRAGMA foreign_keys = ON");
    return connection;
}

SqlConnection::SqlConnection(sqlite3* db)
    : db(db)
{
}

SqlConnection::~SqlConnection()
{
    for (auto& [sql, cached] : cache) {
        // Finalizing comes first because sqlite3_close refuses while statements remain. Statements
        // handed out must be gone before this runs, since they point into the cache.
        sqlite3_finalize(cached->statement);
    }
    sqlite3_close(db);
}

// Entries are never evicted, so vary the bound values rather than the SQL text: each distinct text
// keeps a statement until the connection closes.
SqlConnection::Statement SqlConnection::Prepare(const std::string& sql)
{
    if (prepareObserver) {
        (*prepareObserver)(sql);
    }
    auto it = cache.find(sql);
    if (it != cache.end() && !it->second->busy) {
        it->second->busy = true;
        return Statement(this, it->second->statement, &it->second->busy, false);
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        Fail("prepare", rc);
    }
    if (it != cache.end()) {
        // The cached copy is in use by an enclosing query: hand out a one-off.
        return Statement(this, statement, nullptr, true);
    }
    auto cached = std::make_unique<CachedStatement>();
    cached->statement = statement;
    cached->busy = true;
    // The entry lives on the heap, so this pointer stays valid when the map grows.
    bool* busy = &cached->busy;
    cache.emplace(sql, std::move(cached));
    return Statement(this, statement, busy, false);
}

void SqlConnection::Exec(const std::string& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqlError("exec: " + message, rc);
    }
}

int64_t SqlConnection::LastInsertId() const
{
    return sqlite3_last_insert_rowid(db);
}

int SqlConnection::Changes() const
{
    return sqlite3_changes(db);
}

// Call this straight after the failing call, as the message is that of the connection's latest
// error.
void SqlConnection::Fail(const std::string& action, int code) const
{
    throw SqlError(action + ": " + sqlite3_errmsg(db), code);
}

SqlTransaction::SqlTransaction(SqlConnection& connection)
    : connection(connection)
{
    // Writers of this process wait here rather than in SQLite's busy timeout. A thread must not
    // start a second transaction under the same lock while one is alive.
    if (std::mutex* lock = connection.WriteLock()) {
        writer = std::unique_lock(*lock);
    }
    // IMMEDIATE claims the write lock at the start, so the transaction cannot fail later when
    // turning from reader into writer.
    connection.Exec("BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction()
{
    // The rollback runs before the members are destroyed, so the next writer gets the lock only
    // afterwards.
    if (open) {
        try {
            connection.Exec("ROLLBACK");
        } catch (const SqlError&) {
            // Nothing more to undo: SQLite already rolled back on its own.
        }
    }
}

void SqlTransaction::Commit()
{
    connection.Exec("COMMIT");
    // Reached only if COMMIT did not throw; otherwise the destructor still rolls back.
    open = false;
}
