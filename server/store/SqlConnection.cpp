/*
 * Lends out prepared statements by their SQL text and ties transactions to scope. Prepare marks a
 * cached statement busy, and the Statement it returns resets it and clears the mark when
 * destroyed. A Statement must therefore not outlive its connection, which owns the cache.
 */
#include "server/store/SqlConnection.h"

#include "server/store/SqliteConnection.h"

SqlConnection::Statement::Statement(SqlStatement* statement, bool* busyFlag, std::unique_ptr<SqlStatement> owned)
    : statement(statement)
    , busyFlag(busyFlag)
    , owned(std::move(owned))
{
}

SqlConnection::Statement::Statement(Statement&& other) noexcept
    : statement(other.statement)
    , busyFlag(other.busyFlag)
    , owned(std::move(other.owned))
{
    // Without this, destroying the moved-from object would reset the statement and free its cache
    // entry while the new holder still uses it.
    other.statement = nullptr;
    other.busyFlag = nullptr;
}

SqlConnection::Statement::~Statement()
{
    // Nothing to hand back after a move; a one-off statement is destroyed by its owned pointer.
    if (!statement || owned) {
        return;
    }
    statement->Reset();
    if (busyFlag) {
        *busyFlag = false;
    }
}

SqlConnection::Statement& SqlConnection::Statement::Bind(int index, int64_t value)
{
    statement->Bind(index, value);
    return *this;
}

SqlConnection::Statement& SqlConnection::Statement::Bind(int index, const std::string& value)
{
    statement->Bind(index, value);
    return *this;
}

SqlConnection::Statement& SqlConnection::Statement::BindNull(int index)
{
    statement->BindNull(index);
    return *this;
}

SqlConnection::Statement& SqlConnection::Statement::BindOptional(int index, const std::optional<std::string>& value)
{
    return value ? Bind(index, *value) : BindNull(index);
}

bool SqlConnection::Statement::Step()
{
    return statement->Step();
}

void SqlConnection::Statement::Run()
{
    // Any rows are stepped over and dropped.
    while (Step()) {
    }
}

int64_t SqlConnection::Statement::Int(int column) const
{
    return statement->Int(column);
}

std::string SqlConnection::Statement::Text(int column) const
{
    return statement->Text(column);
}

std::optional<std::string> SqlConnection::Statement::OptionalText(int column) const
{
    if (statement->IsNull(column)) {
        return std::nullopt;
    }
    return statement->Text(column);
}

std::unique_ptr<SqlConnection> SqlConnection::Open(const std::string& path)
{
    // With no shared write lock, writers rely on SQLite's own locking.
    return SqliteConnection::Open(path, nullptr);
}

SqlConnection::Statement SqlConnection::Prepare(const std::string& sql)
{
    if (prepareObserver) {
        (*prepareObserver)(sql);
    }
    auto it = cache.find(sql);
    if (it != cache.end() && !it->second->busy) {
        it->second->busy = true;
        return Statement(it->second->statement.get(), &it->second->busy, nullptr);
    }
    if (it != cache.end()) {
        // The cached copy is in use by an enclosing query: hand out a one-off.
        auto once = PrepareOnce(sql);
        // Taken before the move, as the order in which arguments are evaluated is not fixed.
        SqlStatement* raw = once.get();
        return Statement(raw, nullptr, std::move(once));
    }
    auto statement = PrepareNew(sql);
    auto cached = std::make_unique<CachedStatement>();
    cached->statement = std::move(statement);
    cached->busy = true;
    // The entry is on the heap, so the lent pointers stay valid while the map grows.
    CachedStatement* entry = cached.get();
    cache.emplace(sql, std::move(cached));
    return Statement(entry->statement.get(), &entry->busy, nullptr);
}

SqlTransaction::SqlTransaction(SqlConnection& connection)
    : connection(connection)
{
    connection.Begin();
}

SqlTransaction::~SqlTransaction()
{
    if (open) {
        connection.Rollback();
    }
}

void SqlTransaction::Commit()
{
    connection.Commit();
    // Reached only if the commit did not throw; otherwise the destructor still rolls back.
    open = false;
}
