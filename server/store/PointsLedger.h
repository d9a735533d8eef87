#pragma once

// The points ledger: every change of a user's balance is a row (kind, amount, the
// source's id, time), written in the same transaction as the change of users.points,
// so a balance always equals the sum of its user's rows.

#include "server/store/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PointsLedger {
public:
    // Balances are read back as 32-bit integers by the app.
    static constexpr int64_t maxBalance = 2147483647;

    struct Entry {
        // The row's number among the user's rows, from 1.
        int64_t seq = 0;
        std::string kind;
        int64_t amount = 0;
        // What the change came from: "lesson:ID", "course:ID", "reward:NETWORK:TID", "operator", ...
        std::string source;
        std::optional<std::string> note;
        int64_t createdAt = 0;
        // The balance after this row.
        int64_t balance = 0;
    };

    // Appends a row inside the caller's transaction; the caller changes users.points by
    // the same amount in that transaction, with the user's row locked (which keeps the
    // numbering of the user's rows free of races).
    static void Append(SqlConnection& connection, int64_t userId, const std::string& kind, int64_t amount,
        const std::string& source, const std::optional<std::string>& note, int64_t now);

    // Takes `price` points from the user and appends the row of it, inside the caller's
    // transaction with the user's row locked; false, with nothing written, when the
    // balance is short.
    static bool Spend(SqlConnection& connection, int64_t userId, int64_t price, const std::string& kind,
        const std::string& source, int64_t now);

    // The user's balance with the user's row locked to the end of the caller's transaction,
    // so the balance checked is the one changed, whichever process changes it; nullopt for
    // an unknown user.
    static std::optional<int64_t> LockedBalance(SqlConnection& connection, int64_t userId);

    // The user's rows, oldest first; nullopt for an unknown user.
    static std::optional<std::vector<Entry>> History(SqlConnection& connection, int64_t userId);

    struct GrantResult {
        enum Kind { granted, unknownUser, wouldGoNegative, overflow } kind = unknownUser;
        int64_t balance = 0;
    };
    // An operator's grant (amount > 0) or revoke (amount < 0), one transaction. A revoke
    // below zero or a grant past the 32-bit cap changes nothing.
    static GrantResult Grant(Database& database, int64_t userId, int64_t amount, const std::string& reason, int64_t now);
};
