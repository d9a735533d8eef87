#pragma once

// The server's database: a SQLite file (in WAL mode, so request threads read
// side by side while writes queue on the write lock) or a PostgreSQL server
// shared by several server processes. Either way a small pool of connections
// that requests borrow one at a time.

#include "server/store/SeedData.h"
#include "server/store/SqlConnection.h"
#include "server/store/WalCheckpointer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Database {
public:
    struct Settings {
        // A file path, or a postgresql:// address that holds no password.
        std::string address;
        // Sent to PostgreSQL when it asks; never logged.
        std::string password;
        // Connections open at most; a request waits for a free one.
        size_t poolSize = 8;
        // Fill a fresh database with the demo catalogue and users.
        bool seed = true;
    };

    // A connection taken from the pool for one request; goes back when destroyed.
    class Lease {
    public:
        Lease(Database& database, std::unique_ptr<SqlConnection> connection, uint64_t generation, bool kept = false);
        Lease(Lease&& other) noexcept = default;
        ~Lease();
        SqlConnection& operator*() { return *connection; }
        SqlConnection* operator->() { return connection.get(); }

    private:
        Database* database;
        std::unique_ptr<SqlConnection> connection;
        uint64_t generation;
        bool kept;
    };

    explicit Database(Settings settings);
    explicit Database(std::string path);

    static bool IsPostgresAddress(const std::string& address);
    // Why a postgresql:// address cannot be used (it holds a password, it does not parse), or nullopt.
    static std::optional<std::string> CheckAddress(const std::string& address);

    // Connects, brings the schema up to date and seeds a fresh database, all
    // under the migration lock. Returns an error text on failure.
    std::optional<std::string> Open(const SeedSize& seed = {});
    // Sees the text of every statement prepared from now on (query plan checks).
    void ObserveStatements(std::function<void(const std::string& sql)> observer);
    // Waits up to a few seconds for a free connection; throws SqlError (unavailable) when none comes.
    Lease Acquire();
    // The one connection kept apart from the pool for a single writer that runs
    // transaction after transaction (the purchases' group commit): no other
    // connection writes in between as a rule, so its page cache stays warm. Taken
    // by someone else already, it is a connection of the pool.
    Lease AcquireKept();
    // Runs a trivial query; false when the database cannot answer.
    bool Ready();

    struct PoolStats {
        size_t size = 0;
        size_t open = 0;
        uint64_t waits = 0;    // acquisitions that found every connection taken
        uint64_t timeouts = 0; // of those, the ones that gave up
    };
    PoolStats Stats();
    // Write-ahead log checkpoints the SQLite checkpointer has run (0 on PostgreSQL).
    uint64_t CheckpointsRun() { return checkpointer ? checkpointer->Runs() : 0; }
    // The migration version of the schema, once open.
    int SchemaVersion() const { return schemaVersion; }

    bool IsPostgres() const { return IsPostgresAddress(settings.address); }
    // The address for log lines.
    const std::string& Path() const { return settings.address; }

private:
    std::unique_ptr<SqlConnection> Connect();
    void Release(std::unique_ptr<SqlConnection> connection, uint64_t generation, bool kept);

    Settings settings;
    std::mutex mutex;
    std::condition_variable freed;
    size_t openCount = 0;
    uint64_t waits = 0;
    uint64_t timeouts = 0;
    std::atomic<int> schemaVersion {0};
    // Bumped when a connection is found lost: older idle ones are dropped, as the
    // server they talked to may be gone.
    uint64_t generation = 0;
    std::mutex writeLock;
    // SQLite: checkpoints on a thread of their own; it outlives every connection below.
    std::unique_ptr<WalCheckpointer> checkpointer;
    std::unique_ptr<SqlConnection> keptConnection;
    bool keptTaken = false;
    struct Idle {
        std::unique_ptr<SqlConnection> connection;
        uint64_t generation;
    };
    std::vector<Idle> idle;
    std::shared_ptr<const std::function<void(const std::string&)>> statementObserver;
};
