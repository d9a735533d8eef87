/*
 * Lends SQLite connections to callers and takes them back when their Lease is destroyed. Acquire
 * reuses an idle connection or opens another, so the pool has no upper limit and keeps as many as
 * were ever out at once. Every connection shares one write lock, and the Database must outlive its
 * leases.
 */
#include "server/Database.h"

#include "server/SeedData.h"

Database::Lease::Lease(Database& database, std::unique_ptr<SqlConnection> connection)
    : database(&database)
    , connection(std::move(connection))
{
}

Database::Lease::~Lease()
{
    // A moved-from Lease holds no connection, so only the last owner gives it back.
    if (connection) {
        database->Release(std::move(connection));
    }
}

Database::Database(std::string path)
    : path(std::move(path))
{
}

std::optional<std::string> Database::Open(const SeedSize& seed)
{
    try {
        auto connection = SqlConnection::Open(path);
        connection->SetWriteLock(&writeLock);
        // WAL mode is stored in the file, so connections that Acquire opens later need not set it.
        connection->Exec("PRAGMA journal_mode = WAL");
        connection->Exec("PRAGMA synchronous = NORMAL");
        SeedData::CreateSchema(*connection);
        SeedData::SeedIfEmpty(*connection, seed);
        Release(std::move(connection));
    } catch (const SqlError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

Database::Lease Database::Acquire()
{
    {
        std::lock_guard lock(mutex);
        if (!idle.empty()) {
            auto connection = std::move(idle.back());
            idle.pop_back();
            connection->ObservePrepares(statementObserver);
            return Lease(*this, std::move(connection));
        }
    }
    // Opened outside the mutex, so a slow open does not hold up threads that take or return idle
    // connections.
    auto connection = SqlConnection::Open(path);
    connection->SetWriteLock(&writeLock);
    std::shared_ptr<const std::function<void(const std::string&)>> observer;
    {
        std::lock_guard lock(mutex);
        observer = statementObserver;
    }
    connection->ObservePrepares(std::move(observer));
    return Lease(*this, std::move(connection));
}

void Database::ObserveStatements(std::function<void(const std::string& sql)> observer)
{
    std::lock_guard lock(mutex);
    // An empty function becomes a null pointer, which turns observing off. A leased connection
    // keeps its earlier observer until it is next acquired.
    statementObserver = observer ? std::make_shared<const std::function<void(const std::string&)>>(std::move(observer)) : nullptr;
}

void Database::Release(std::unique_ptr<SqlConnection> connection)
{
    std::lock_guard lock(mutex);
    idle.push_back(std::move(connection));
}
