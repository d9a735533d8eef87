#pragma once

// Rows that records written before a feature lack, filled in by the migration that
// brings the feature and again after seeding (the seed writes plain rows). Each step
// touches only what is still missing, so running it twice changes nothing.

#include "server/store/SqlConnection.h"

namespace Backfill {

// Users without ledger rows get an opening row (their balance as if nothing had been
// bought or rewarded) and a row for each purchase and reward already stored, so that
// their rows add up to their balance.
void Ledger(SqlConnection& connection);

// The catalogue's operator keys and retired flags (columns added where missing, as a
// database may come from any earlier schema); records without a key get one made
// from their id or place.
void CatalogueKeys(SqlConnection& connection);

} // namespace Backfill
