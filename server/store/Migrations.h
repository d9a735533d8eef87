#pragma once

// The database's schema as numbered migrations, each written for both
// backends. The version reached is kept in meta under "schema". Migrate runs
// the missing ones in order under a lock held across processes (SQLite's
// write lock, a PostgreSQL advisory lock), then `afterwards` (the seeding)
// under the same lock, so servers starting together neither race nor seed twice.

#include "server/store/SqlConnection.h"

#include <functional>
#include <vector>

class Migrations {
public:
    struct Migration {
        int version;
        const char* sqlite;
        const char* postgres;
        // Fills what rows written before it lack (ledger rows, catalogue keys).
        void (*backfill)(SqlConnection&) = nullptr;
    };

    // The list in order; the last one's version is the current schema.
    static const std::vector<Migration>& All();
    static int CurrentVersion();

    // Returns the version the database had before.
    static int Migrate(SqlConnection& connection, const std::function<void(SqlConnection&)>& afterwards);

    // The version recorded in the database (0 for a fresh one).
    static int StoredVersion(SqlConnection& connection);
};
