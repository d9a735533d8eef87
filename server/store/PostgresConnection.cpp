/*
 * Runs SQL on PostgreSQL and turns libpq's results and errors into statements and SqlError.
 * Placeholders are numbered, then the SQL is either prepared under a name or kept as text. The
 * statement object collects the values and sends them at its first Step; the reply then sits in
 * memory and later Steps only move along its rows. Each run stores its row count in the
 * connection, where the next run replaces it. Server errors on an open connection go through Fail,
 * which decides whether the database counts as unavailable.
 */
#include "server/store/PostgresConnection.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace {

// Faults of the database rather than of the statement, worth a retry later: an error
// without SQLSTATE comes from libpq itself (the connection went, or its reply did not
// come), class 08 is a connection failure, 57P0x a shutdown or restart, 53 a server out
// of connections or memory, 40001 and 40P01 a transaction the server gave up on.
bool IsConnectionState(const char* sqlState)
{
    if (!sqlState || !*sqlState) {
        return true;
    }
    // Prefixes cover whole classes: 08006 matches 08, while 23505, a duplicate key, matches none.
    for (const char* prefix : {"08", "57P0", "53", "40001", "40P01"}) {
        if (std::strncmp(sqlState, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

int StateCode(const char* sqlState)
{
    // The five-character SQLSTATE packed into a number, for callers that compare codes.
    int code = 0;
    // Six bits a character: digits give 48 to 57 and capital letters 1 to 26, so no two codes
    // collide, and five characters take 30 bits, which fit an int. 40001 becomes 885197873; a null
    // state gives 0.
    for (int i = 0; sqlState && i < 5 && sqlState[i]; ++i) {
        code = code * 64 + (sqlState[i] & 63);
    }
    return code;
}

std::string ErrorText(pg_conn* connection, PGresult* result)
{
    std::string text = result ? PQresultErrorMessage(result) : PQerrorMessage(connection);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "no reply from the server" : text;
}

// Holds a reference to its connection, which must outlive it.
class PostgresStatement : public SqlStatement {
public:
    // A statement prepared on the server under `name`; with no name, `text` is sent at each run.
    PostgresStatement(PostgresConnection& owner, std::string name, std::string text, int parameterCount)
        : owner(owner)
        , name(std::move(name))
        , text(std::move(text))
        , values(static_cast<size_t>(parameterCount))
    {
    }
    ~PostgresStatement() override { PQclear(result); }

    void Bind(int index, int64_t value) override { Slot(index) = std::to_string(value); }
    void Bind(int index, const std::string& value) override { Slot(index) = value; }
    void BindNull(int index) override { Slot(index).reset(); }

    bool Step() override
    {
        // Only the first Step after construction or Reset runs the statement, so values must be
        // bound by then. Two rows give true, true, false; a plain INSERT gives false at once.
        if (!result) {
            Execute();
        }
        ++row;
        return row < PQntuples(result);
    }

    int64_t Int(int column) const override
    {
        const char* text = PQgetvalue(result, row, column);
        // A NULL column reads as an empty text, which from_chars leaves unparsed, so the result is
        // 0; IsNull tells the two apart.
        int64_t value = 0;
        std::from_chars(text, text + std::strlen(text), value);
        return value;
    }

    std::string Text(int column) const override
    {
        return std::string(PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column)));
    }

    bool IsNull(int column) const override { return PQgetisnull(result, row, column) == 1; }

    void Reset() override
    {
        PQclear(result);
        result = nullptr;
        row = -1;
        // Values are dropped too, so a parameter not bound again is sent as NULL.
        for (auto& value : values) {
            value.reset();
        }
    }

private:
    std::optional<std::string>& Slot(int index)
    {
        if (index < 1 || static_cast<size_t>(index) > values.size()) {
            throw SqlError("bind: no parameter " + std::to_string(index), 0);
        }
        return values[static_cast<size_t>(index - 1)];
    }

    void Execute()
    {
        std::vector<const char*> pointers;
        pointers.reserve(values.size());
        for (const auto& value : values) {
            // A null pointer is sent as SQL NULL, which keeps it distinct from an empty string.
            // The pointers borrow from values, which must not change until the call is over.
            pointers.push_back(value ? value->c_str() : nullptr);
        }
        result = name.empty()
            ? PQexecParams(owner.Handle(), text.c_str(), static_cast<int>(pointers.size()), nullptr, pointers.data(),
                nullptr, nullptr, 0)
            : PQexecPrepared(owner.Handle(), name.c_str(), static_cast<int>(pointers.size()), pointers.data(),
                nullptr, nullptr, 0);
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // State and message live inside the result, so both are copied before PQclear. The
            // pointer is then nulled because Fail throws and the destructor would clear the result
            // again.
            const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
            const std::string message = ErrorText(owner.Handle(), result);
            const std::string stateText = state ? state : "";
            PQclear(result);
            result = nullptr;
            owner.Fail("step", stateText.empty() ? nullptr : stateText.c_str(), message);
        }
        const char* tuples = PQcmdTuples(result);
        int count = 0;
        std::from_chars(tuples, tuples + std::strlen(tuples), count);
        owner.SetChanges(count);
    }

    PostgresConnection& owner;
    std::string name;
    std::string text;
    std::vector<std::optional<std::string>> values;
    PGresult* result = nullptr;
    int row = -1;
};

} // namespace

std::unique_ptr<PostgresConnection> PostgresConnection::Open(const std::string& address, const std::string& password)
{
    // Keywords after "dbname" override what the address says; connect_timeout comes first so the address may set it.
    std::vector<const char*> keywords = {"connect_timeout", "dbname"};
    std::vector<const char*> values = {"5", address.c_str()};
    if (!password.empty()) {
        keywords.push_back("password");
        values.push_back(password.c_str());
    }
    keywords.push_back("application_name");
    values.push_back("college-server");
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The 1 makes libpq read the dbname value as a whole connection address.
    pg_conn* connection = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        std::string message = connection ? ErrorText(connection, nullptr) : "out of memory";
        // A failed connect still leaves an object to free, and the message must be copied out of
        // it first.
        PQfinish(connection);
        throw SqlError("cannot connect: " + message, 0, true);
    }
    // Owned from here on, so a failing Exec below closes the connection.
    std::unique_ptr<PostgresConnection> opened(new PostgresConnection(connection));
    // Replies carry UTF-8 whatever the server's default, and notices stay off stderr.
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    opened->Exec("SET client_encoding = 'UTF8'");
    return opened;
}

PostgresConnection::PostgresConnection(pg_conn* connection)
    : connection(connection)
{
}

PostgresConnection::~PostgresConnection()
{
    ClearCache();
    PQfinish(connection);
}

bool PostgresConnection::Broken() const
{
    return PQstatus(connection) != CONNECTION_OK;
}

std::string PostgresConnection::NumberPlaceholders(const std::string& sql, int& count)
{
    std::string out;
    out.reserve(sql.size() + 16);
    count = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            // A doubled quote closes and reopens the literal, so 'it''s ?' keeps its question
            // mark. The text a = ? AND b = '?' becomes a = $1 AND b = '?' with a count of 1.
            if (c == quote) {
                quote = 0;
            }
            out.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.push_back(c);
        } else if (c == '?') {
            out += "$" + std::to_string(++count);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::unique_ptr<SqlStatement> PostgresConnection::PrepareNew(const std::string& sql)
{
    int count = 0;
    const std::string text = NumberPlaceholders(sql, count);
    // The counter only grows, so no name is used twice on this connection, even after a failed
    // prepare.
    const std::string name = "s" + std::to_string(++statementCount);
    PGresult* result = PQprepare(connection, name.c_str(), text.c_str(), 0, nullptr);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) {
        const std::string state = result && PQresultErrorField(result, PG_DIAG_SQLSTATE)
            ? PQresultErrorField(result, PG_DIAG_SQLSTATE)
            : "";
        const std::string message = ErrorText(connection, result);
        PQclear(result);
        Fail("prepare", state.empty() ? nullptr : state.c_str(), message);
    }
    PQclear(result);
    return std::make_unique<PostgresStatement>(*this, name, std::string(), count);
}

std::unique_ptr<SqlStatement> PostgresConnection::PrepareOnce(const std::string& sql)
{
    int count = 0;
    std::string text = NumberPlaceholders(sql, count);
    // The empty name makes Execute take the PQexecParams path. Nothing reaches the server until
    // the first Step, so errors in the SQL appear there.
    return std::make_unique<PostgresStatement>(*this, std::string(), std::move(text), count);
}

void PostgresConnection::Exec(const std::string& sql)
{
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string state = result && PQresultErrorField(result, PG_DIAG_SQLSTATE)
            ? PQresultErrorField(result, PG_DIAG_SQLSTATE)
            : "";
        const std::string message = ErrorText(connection, result);
        PQclear(result);
        Fail("exec", state.empty() ? nullptr : state.c_str(), message);
    }
    PQclear(result);
}

int64_t PostgresConnection::LastInsertId()
{
    // lastval is the latest sequence value of this session, so call this right after the insert
    // and on the same connection. The query is itself a run and replaces the count that Changes
    // returns.
    auto statement = Prepare("SELECT lastval()");
    return statement.Step() ? statement.Int(0) : 0;
}

void PostgresConnection::Begin()
{
    Exec("BEGIN");
}

void PostgresConnection::Commit()
{
    Exec("COMMIT");
}

void PostgresConnection::Rollback() noexcept
{
    // The server drops an open transaction by itself when its connection ends.
    if (Broken()) {
        return;
    }
    PQclear(PQexec(connection, "ROLLBACK"));
}

void PostgresConnection::Fail(const std::string& action, const char* sqlState, const std::string& message) const
{
    // Broken is asked as well because the connection may have gone under an error whose state does
    // not say so.
    const bool unavailable = IsConnectionState(sqlState) || Broken();
    throw SqlError(action + ": " + message, StateCode(sqlState), unavailable);
}
