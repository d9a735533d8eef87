#pragma once

// `college-server backup FILE` and `restore FILE` for a SQLite database. A backup is a
// consistent copy taken through SQLite's online backup API while servers keep serving;
// a restore copies a checked backup over the database, and only while no server holds it.
// PostgreSQL databases are copied with pg_dump and pg_restore instead.

#include <optional>
#include <string>

namespace Backup {

struct Result {
    bool ok = false;
    std::string message; // what was done, or why not
};

// Copies `databasePath` into the new file `target` (never over an existing one).
Result Take(const std::string& databasePath, const std::string& target);
// Replaces `databasePath` (made when missing) with the backup `source`.
Result Restore(const std::string& source, const std::string& databasePath);

} // namespace Backup
