#pragma once

// A read-only transaction that sees one committed state of the whole database, without
// holding up writers: a deferred transaction on SQLite (WAL readers do not block the
// writer), a repeatable-read one on PostgreSQL. For exports and audits.

#include "server/store/SqlConnection.h"

class ReadSnapshot {
public:
    explicit ReadSnapshot(SqlConnection& connection)
        : connection(connection)
    {
        if (connection.Kind() == SqlConnection::Dialect::postgres) {
            connection.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        } else {
            connection.Exec("BEGIN DEFERRED");
        }
    }

    ~ReadSnapshot()
    {
        try {
            connection.Exec("COMMIT");
        } catch (const SqlError&) {
            connection.Rollback();
        }
    }

    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    SqlConnection& connection;
};
