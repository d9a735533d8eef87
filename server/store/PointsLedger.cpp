/*
 * Changes point balances, records each change as a ledger row and reads the rows back as a
 * history. Append writes only the row; Spend and Grant pair it with the matching change of
 * users.points, and both rely on one transaction around the two. Spend puts the balance test into
 * the update itself, while Grant locks and reads the balance first because it has to tell its
 * refusals apart. Grant opens its own transaction; the other writers run in the caller's.
 */
#include "server/store/PointsLedger.h"

namespace {

// The row's number is read inside the insert: the caller holds the user's row, so no
// other row of the user comes between. VALUES, not INSERT ... SELECT, which SQLite
// would run through a temporary copy of the rows it reads from its own table.
const char* appendRow = "INSERT INTO points_ledger (user_id, seq, kind, amount, source, note, created_at) "
                        "VALUES (?, COALESCE((SELECT MAX(seq) FROM points_ledger WHERE user_id = ?), 0) + 1, ?, ?, ?, ?, ?)";

} // namespace

void PointsLedger::Append(SqlConnection& connection, int64_t userId, const std::string& kind, int64_t amount,
    const std::string& source, const std::optional<std::string>& note, int64_t now)
{
    // The user is bound twice, for the row and for the subquery. A first row gets COALESCE(NULL,
    // 0) + 1 = 1; after a highest seq of 4 comes 5.
    connection.Prepare(appendRow)
        .Bind(1, userId)
        .Bind(2, userId)
        .Bind(3, kind)
        .Bind(4, amount)
        .Bind(5, source)
        .BindOptional(6, note)
        .Bind(7, now)
        .Run();
}

bool PointsLedger::Spend(SqlConnection& connection, int64_t userId, int64_t price, const std::string& kind,
    const std::string& source, int64_t now)
{
    if (connection.Kind() == SqlConnection::Dialect::postgres) {
        // One statement, one round trip: the charge, and its row only when the charge took.
        connection
            .Prepare("WITH charged AS (UPDATE users SET points = points - ? WHERE id = ? AND points >= ? RETURNING id) "
                     "INSERT INTO points_ledger (user_id, seq, kind, amount, source, note, created_at) "
                     "SELECT id, COALESCE((SELECT MAX(seq) FROM points_ledger WHERE user_id = charged.id), 0) + 1, "
                     "CAST(? AS TEXT), CAST(? AS BIGINT), CAST(? AS TEXT), NULL, CAST(? AS BIGINT) FROM charged")
            .Bind(1, price)
            .Bind(2, userId)
            .Bind(3, price)
            .Bind(4, kind)
            .Bind(5, -price)
            .Bind(6, source)
            .Bind(7, now)
            .Run();
        // Counts the rows of the outer INSERT, so 1 means that the charge matched and its row was
        // written.
        return connection.Changes() == 1;
    }
    connection.Prepare("UPDATE users SET points = points - ? WHERE id = ? AND points >= ?")
        .Bind(1, price)
        .Bind(2, userId)
        .Bind(3, price)
        .Run();
    // With 20 points and a price of 30 the WHERE matches nothing and the count is 0, as for an
    // unknown user. It is read before Append, whose insert would replace it.
    if (connection.Changes() != 1) {
        return false;
    }
    Append(connection, userId, kind, -price, source, std::nullopt, now);
    return true;
}

std::optional<int64_t> PointsLedger::LockedBalance(SqlConnection& connection, int64_t userId)
{
    auto read = connection.Prepare(std::string("SELECT points FROM users WHERE id = ?") + connection.RowLock());
    read.Bind(1, userId);
    if (!read.Step()) {
        return std::nullopt;
    }
    return read.Int(0);
}

std::optional<std::vector<PointsLedger::Entry>> PointsLedger::History(SqlConnection& connection, int64_t userId)
{
    {
        // Tells an unknown user, nullopt, from a known one without rows, who gets an empty list.
        auto user = connection.Prepare("SELECT 1 FROM users WHERE id = ?");
        user.Bind(1, userId);
        if (!user.Step()) {
            return std::nullopt;
        }
    }
    auto rows = connection.Prepare(
        "SELECT seq, kind, amount, source, note, created_at FROM points_ledger WHERE user_id = ? ORDER BY seq");
    rows.Bind(1, userId);
    std::vector<Entry> entries;
    int64_t balance = 0;
    while (rows.Step()) {
        Entry entry;
        entry.seq = rows.Int(0);
        entry.kind = rows.Text(1);
        entry.amount = rows.Int(2);
        entry.source = rows.Text(3);
        entry.note = rows.OptionalText(4);
        entry.createdAt = rows.Int(5);
        // Rebuilt from the amounts, so the rows must come in seq order: +50, -30, +10 give 50, 20,
        // 30.
        balance += entry.amount;
        entry.balance = balance;
        entries.push_back(std::move(entry));
    }
    return entries;
}

PointsLedger::GrantResult PointsLedger::Grant(Database& database, int64_t userId, int64_t amount,
    const std::string& reason, int64_t now)
{
    auto connection = database.Acquire();
    SqlTransaction transaction(*connection);
    GrantResult result;
    const auto balance = LockedBalance(*connection, userId);
    if (!balance) {
        return result;
    }
    result.balance = *balance;
    // Refusals return the unchanged balance before anything is written: 20 points with a revoke of
    // 30 would give -10.
    if (result.balance + amount < 0) {
        result.kind = GrantResult::wouldGoNegative;
        return result;
    }
    if (result.balance + amount > maxBalance) {
        result.kind = GrantResult::overflow;
        return result;
    }
    connection->Prepare("UPDATE users SET points = points + ? WHERE id = ?").Bind(1, amount).Bind(2, userId).Run();
    Append(*connection, userId, amount < 0 ? "revoke" : "grant", amount, "operator", reason, now);
    transaction.Commit();
    // Reached only once Commit has returned, so a commit that throws reports no new balance.
    result.balance += amount;
    result.kind = GrantResult::granted;
    return result;
}
