#pragma once

// The server's SQLite database: a pool of connections to one file in WAL mode,
// so request threads read side by side while writes queue on the write lock.

#include "server/SeedData.h"
#include "server/SqlConnection.h"

#include <functional>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Database {
public:
    // A connection taken from the pool for one request; goes back when destroyed.
    class Lease {
    public:
        Lease(Database& database, std::unique_ptr<SqlConnection> connection);
        Lease(Lease&&) noexcept = default;
        ~Lease();
        SqlConnection& operator*() { return *connection; }
        SqlConnection* operator->() { return connection.get(); }

    private:
        Database* database;
        std::unique_ptr<SqlConnection> connection;
    };

    explicit Database(std::string path);

    // Opens the file, switches it to WAL, creates the schema and seeds a fresh
    // database. Returns an error text on failure.
    std::optional<std::string> Open(const SeedSize& seed = {});
    // Sees the text of every statement prepared from now on (query plan checks).
    void ObserveStatements(std::function<void(const std::string& sql)> observer);
    Lease Acquire();
    const std::string& Path() const { return path; }

private:
    void Release(std::unique_ptr<SqlConnection> connection);

    std::string path;
    std::mutex mutex;
    std::mutex writeLock;
    std::vector<std::unique_ptr<SqlConnection>> idle;
    std::shared_ptr<const std::function<void(const std::string&)>> statementObserver;
};
