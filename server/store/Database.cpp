/*
 * Lends out database connections and takes them back through the destructor of the lease that
 * carries them. Open must come first: it readies the schema and leaves its own connection as the
 * first idle one, which later acquisitions reuse before opening more. One mutex guards the idle
 * list, the counters, the kept connection and the generation number, and slow work such as
 * connecting is done outside it. A lease remembers the generation it was handed out under, which
 * tells a returning connection's age after another one has broken.
 */
#include "server/store/Database.h"

#include "server/store/Migrations.h"
#include "server/store/PostgresConnection.h"
#include "server/store/SeedData.h"
#include "server/store/SqliteConnection.h"

#include <libpq-fe.h>

#include <chrono>

Database::Lease::Lease(Database& database, std::unique_ptr<SqlConnection> connection, uint64_t generation, bool kept)
    : database(&database)
    , connection(std::move(connection))
    , generation(generation)
    , kept(kept)
{
}

Database::Lease::~Lease()
{
    // A moved-from lease holds a null pointer, so only the last holder gives the connection back.
    if (connection) {
        database->Release(std::move(connection), generation, kept);
    }
}

Database::Database(Settings settings)
    : settings(std::move(settings))
{
    // With a size of 0 Acquire could never open a connection and each call would run into its
    // timeout. The parameter of the same name has been moved from, hence this->.
    if (this->settings.poolSize == 0) {
        this->settings.poolSize = 1;
    }
}

Database::Database(std::string path)
    : Database(Settings {std::move(path), {}, 8, true})
{
}

bool Database::IsPostgresAddress(const std::string& address)
{
    return address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
}

std::optional<std::string> Database::CheckAddress(const std::string& address)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
    if (!options) {
        std::string text = error ? error : "out of memory";
        PQfreemem(error);
        // libpq ends its messages with a newline, which would break the returned text.
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // libpq's message quotes the part it could not read, never a password it found.
        return "the database address does not parse: " + text;
    }
    bool hasPassword = false;
    // The array ends with an entry whose keyword is null. An option that was not given has a null
    // value, and an empty password counts as none.
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (std::string(option->keyword) == "password" && option->val && *option->val) {
            hasPassword = true;
        }
    }
    PQconninfoFree(options);
    if (hasPassword) {
        return "the database address must not hold a password; put it in a file named by --db-password-file";
    }
    return std::nullopt;
}

std::unique_ptr<SqlConnection> Database::Connect()
{
    if (IsPostgres()) {
        return PostgresConnection::Open(settings.address, settings.password);
    }
    auto connection = SqliteConnection::Open(settings.address, &writeLock);
    if (checkpointer) {
        connection->CheckpointOn(*checkpointer);
    }
    return connection;
}

std::optional<std::string> Database::Open(const SeedSize& seedSize)
{
    if (IsPostgres()) {
        if (auto bad = CheckAddress(settings.address)) {
            return bad;
        }
    }
    try {
        std::unique_ptr<SqlConnection> connection;
        if (IsPostgres()) {
            connection = Connect();
        } else {
            // Opened here and not through Connect, because the write-ahead log is switched on
            // before the checkpointer for the file is created. Connect then attaches that
            // checkpointer to later connections.
            auto sqlite = SqliteConnection::Open(settings.address, &writeLock);
            sqlite->UseWriteAheadLog();
            if (settings.address != ":memory:") {
                checkpointer = std::make_unique<WalCheckpointer>(settings.address);
                sqlite->CheckpointOn(*checkpointer);
            }
            connection = std::move(sqlite);
        }
        const bool seed = settings.seed;
        Migrations::Migrate(*connection, [seed, seedSize](SqlConnection& migrated) {
            if (seed) {
                SeedData::SeedIfEmpty(migrated, seedSize);
            }
        });
        schemaVersion = Migrations::StoredVersion(*connection);
        std::lock_guard lock(mutex);
        ++openCount;
        idle.push_back({std::move(connection), generation});
    } catch (const SqlError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

Database::Lease Database::Acquire()
{
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool waited = false;
    while (true) {
        while (!idle.empty()) {
            Idle entry = std::move(idle.back());
            idle.pop_back();
            if (entry.generation == generation && !entry.connection->Broken()) {
                entry.connection->ObservePrepares(statementObserver);
                return Lease(*this, std::move(entry.connection), entry.generation);
            }
            --openCount;
            // The slot is already given up, so closing the old connection need not hold up other
            // threads.
            lock.unlock();
            entry.connection.reset();
            lock.lock();
        }
        if (openCount < settings.poolSize) {
            break;
        }
        // Counts an acquisition once, however often it wakes and finds the connection gone again.
        if (!waited) {
            waited = true;
            ++waits;
        }
        // A timeout alone is not a failure: a connection or slot freed right at the deadline is
        // still used.
        if (freed.wait_until(lock, deadline) == std::cv_status::timeout && idle.empty()
            && openCount >= settings.poolSize) {
            ++timeouts;
            throw SqlError("no free database connection", 0, true);
        }
    }
    // Reserves the slot before unlocking, so threads connecting at the same time cannot exceed
    // poolSize. A failed connect returns it and wakes a waiter.
    ++openCount;
    const uint64_t current = generation;
    auto observer = statementObserver;
    lock.unlock();
    try {
        auto connection = Connect();
        connection->ObservePrepares(std::move(observer));
        return Lease(*this, std::move(connection), current);
    } catch (...) {
        lock.lock();
        --openCount;
        freed.notify_one();
        throw;
    }
}

Database::Lease Database::AcquireKept()
{
    {
        std::unique_lock lock(mutex);
        if (keptTaken) {
            // Acquire locks this same mutex, which is not recursive.
            lock.unlock();
            return Acquire();
        }
        // Claimed before connecting, so a second caller goes to the pool meanwhile. This
        // connection is not counted in openCount and comes on top of poolSize.
        keptTaken = true;
        if (keptConnection) {
            keptConnection->ObservePrepares(statementObserver);
            return Lease(*this, std::move(keptConnection), generation, true);
        }
    }
    try {
        auto connection = Connect();
        std::lock_guard lock(mutex);
        connection->ObservePrepares(statementObserver);
        return Lease(*this, std::move(connection), generation, true);
    } catch (...) {
        std::lock_guard lock(mutex);
        keptTaken = false;
        throw;
    }
}

void Database::Release(std::unique_ptr<SqlConnection> connection, uint64_t leased, bool kept)
{
    std::unique_lock lock(mutex);
    if (kept) {
        keptTaken = false;
        if (!connection->Broken() && leased == generation) {
            keptConnection = std::move(connection);
        }
        lock.unlock();
        connection.reset();
        return;
    }
    if (connection->Broken()) {
        --openCount;
        // Only the first loss in a generation bumps it. If three connections leased under 4 break,
        // the first makes it 5 and the other two, still carrying 4, leave it there.
        if (leased == generation) {
            ++generation;
        }
        lock.unlock();
        connection.reset();
        freed.notify_one();
        return;
    }
    // A working connection from an older generation is stored with its old number, and Acquire
    // drops it when it comes up.
    idle.push_back({std::move(connection), leased});
    lock.unlock();
    freed.notify_one();
}

Database::PoolStats Database::Stats()
{
    std::lock_guard lock(mutex);
    return {settings.poolSize, openCount, waits, timeouts};
}

bool Database::Ready()
{
    try {
        // This borrows from the pool like a request, so it can wait out the full timeout and
        // answers false when no connection comes free.
        auto connection = Acquire();
        auto check = connection->Prepare("SELECT 1");
        return check.Step() && check.Int(0) == 1;
    } catch (const SqlError&) {
        return false;
    }
}

void Database::ObserveStatements(std::function<void(const std::string& sql)> observer)
{
    std::lock_guard lock(mutex);
    // Connections pick up the observer when they are leased, so one already out keeps what it was
    // given.
    statementObserver
        = observer ? std::make_shared<const std::function<void(const std::string&)>>(std::move(observer)) : nullptr;
}
