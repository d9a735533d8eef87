#pragma once

// The audit an operator runs after a restore or an outage: every balance against
// its ledger rows, every ownership against the purchase row that paid for it (and
// every purchase row against an ownership), and the lesson order rule (a course's
// lessons numbered 1, 2, 3, ... without gaps, and what a user owns in a course being
// its first lessons). Read only; it reports and repairs nothing.

#include "server/store/SqlConnection.h"

#include <string>
#include <vector>

class Audit {
public:
    // One line per difference found, in a stable order; empty when all agrees.
    static std::vector<std::string> Differences(SqlConnection& connection);
};
