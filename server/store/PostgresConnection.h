#pragma once

// A connection to a PostgreSQL server through libpq. Every statement with
// values is prepared on the server once per connection ("?" placeholders
// become $1, $2, ...) and run with its values sent apart from the SQL text.

#include "server/store/SqlConnection.h"

#include <string>

struct pg_conn;

class PostgresConnection : public SqlConnection {
public:
    // `address` is a postgresql:// address without a password; `password` may be empty.
    static std::unique_ptr<PostgresConnection> Open(const std::string& address, const std::string& password);
    ~PostgresConnection() override;

    void Exec(const std::string& sql) override;
    int64_t LastInsertId() override;
    int Changes() const override { return changes; }
    void Begin() override;
    void Commit() override;
    void Rollback() noexcept override;
    const char* RowLock() const override { return " FOR UPDATE"; }
    Dialect Kind() const override { return Dialect::postgres; }
    bool Broken() const override;

    pg_conn* Handle() const { return connection; }
    void SetChanges(int count) { changes = count; }
    // Throws the server's error, flagged unavailable when the connection is gone.
    [[noreturn]] void Fail(const std::string& action, const char* sqlState, const std::string& message) const;

    // "?" placeholders outside quotes become $1, $2, ...; returns the count in `count`.
    static std::string NumberPlaceholders(const std::string& sql, int& count);

protected:
    std::unique_ptr<SqlStatement> PrepareNew(const std::string& sql) override;
    // Sent with its values in one unnamed round trip, so no prepared statement stays on the server.
    std::unique_ptr<SqlStatement> PrepareOnce(const std::string& sql) override;

private:
    explicit PostgresConnection(pg_conn* connection);

    pg_conn* connection;
    int changes = 0;
    int statementCount = 0;
};
