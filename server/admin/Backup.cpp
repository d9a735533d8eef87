/*
 * Copies a SQLite database into a new file and back again through SQLite's backup API. Take and
 * Restore share the same steps: Open both sides, run CopyPages, then run CheckCopy on the result.
 * Restore also checks its source first and holds an exclusive DatabaseLock while it writes.
 * Failures travel as text, in an optional or an error string, and end in a Result whose ok is
 * false. PostgreSQL addresses are turned away at the start of both.
 */
#include "server/admin/Backup.h"

#include "server/admin/DatabaseLock.h"
#include "server/store/Database.h"
#include "server/store/Migrations.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

const char* const postgresAdvice
    = "a PostgreSQL database is copied with pg_dump (and put back with pg_restore), which take a consistent "
      "snapshot while the servers run";

// Closes the connection when its Handle goes, so the early returns below need no close of their
// own.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

// Returns an empty Handle and fills `error` on failure. The flags decide whether a missing file is
// an error or is made (SQLITE_OPEN_CREATE); a path through a symbolic link is refused either way.
Handle Open(const std::string& path, int flags, std::string& error)
{
    sqlite3* db = nullptr;
    const int status = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    // SQLite usually hands out a connection even when opening fails, and it must still be closed.
    // Owning it before the status check does that, and keeps it alive while sqlite3_errmsg is
    // read.
    Handle handle(db);
    if (status != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        return nullptr;
    }
    // Waits up to 5 seconds for a lock held by another connection before reporting busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    return handle;
}

// The first column of the first row, or nothing when the statement fails or has no row.
std::optional<std::string> Single(sqlite3* db, const char* sql)
{
    // Stays null when preparing fails; sqlite3_finalize accepts null.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    std::optional<std::string> value;
    // An SQL NULL in the column counts as no value, like a missing row.
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
        // Copied into the string here because the column's memory belongs to the statement and
        // goes with sqlite3_finalize.
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
}

// Copies every page of `from` into `to` in one step: one read transaction on the source,
// so the copy is of one moment even while other connections write.
std::optional<std::string> CopyPages(sqlite3* from, sqlite3* to)
{
    // The backup API records its errors on the destination connection, so the message is read from
    // `to`.
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        return std::string(sqlite3_errmsg(to));
    }
    int status = SQLITE_OK;
    // Busy and locked are passing states and are tried again, up to 100 times with 50 ms between,
    // so about 5 seconds of sleeping. Any other status ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // -1 asks for all remaining pages; a complete copy answers SQLITE_DONE, not SQLITE_OK.
        status = sqlite3_backup_step(backup, -1);
        if (status != SQLITE_BUSY && status != SQLITE_LOCKED) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Called before either status is looked at, so the backup object is released on failure as
    // well.
    const int finished = sqlite3_backup_finish(backup);
    if (status != SQLITE_DONE) {
        return std::string(sqlite3_errstr(status));
    }
    if (finished != SQLITE_OK) {
        return std::string(sqlite3_errmsg(to));
    }
    return std::nullopt;
}

// Why the file is no sound database of this server, or nothing.
std::optional<std::string> CheckCopy(sqlite3* db, const std::string& name)
{
    // A sound file answers with the single row "ok"; otherwise the first problem found goes into
    // the message.
    const auto integrity = Single(db, "PRAGMA integrity_check");
    if (!integrity || *integrity != "ok") {
        return name + " fails SQLite's integrity check" + (integrity ? ": " + *integrity : std::string());
    }
    // A sound SQLite file of some other program passes the check above and is stopped here.
    const auto schema = Single(db, "SELECT value FROM meta WHERE key = 'schema'");
    if (!schema) {
        return name + " is no College database (it has no schema version)";
    }
    int version = 0;
    try {
        // std::stoi throws both for text that is no number and for one too large for int; the
        // catch covers both.
        version = std::stoi(*schema);
    } catch (const std::exception&) {
        return name + " has an unreadable schema version";
    }
    // Older versions down to 1 pass; a file from a newer server is refused.
    if (version < 1 || version > Migrations::CurrentVersion()) {
        return name + " has schema version " + std::to_string(version) + ", this server knows 1 to "
            + std::to_string(Migrations::CurrentVersion());
    }
    return std::nullopt;
}

} // namespace

namespace Backup {

Result Take(const std::string& databasePath, const std::string& target)
{
    if (Database::IsPostgresAddress(databasePath)) {
        return {false, std::string("backup is for SQLite databases: ") + postgresAdvice};
    }
    std::error_code ec;
    // exists() follows links and says no for a link whose target is gone, so links are asked about
    // separately.
    if (std::filesystem::exists(target, ec) || std::filesystem::is_symlink(target, ec)) {
        return {false, target + " exists; a backup never overwrites a file"};
    }
    if (!std::filesystem::is_regular_file(databasePath, ec)) {
        return {false, "no database at " + databasePath};
    }
    std::string error;
    // Without SQLITE_OPEN_CREATE, a database that vanished since the check above is an error and
    // not a new empty file.
    Handle source = Open(databasePath, SQLITE_OPEN_READWRITE, error);
    if (!source) {
        return {false, error};
    }
    // Written beside the target and renamed at the end: a failed run leaves no half file.
    const std::string partial = target + ".partial";
    // Clears what an interrupted earlier run may have left under this name.
    std::filesystem::remove(partial, ec);
    {
        // The inner block closes the copy before the rename below.
        Handle copy = Open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
        if (!copy) {
            return {false, error};
        }
        if (auto failed = CopyPages(source.get(), copy.get())) {
            // The connection is closed before its file is removed.
            copy.reset();
            std::filesystem::remove(partial, ec);
            return {false, "the copy of " + databasePath + " failed: " + *failed};
        }
        // One self-contained file: no write-ahead log beside it.
        Single(copy.get(), "PRAGMA journal_mode = DELETE");
        if (auto bad = CheckCopy(copy.get(), "the copy")) {
            copy.reset();
            std::filesystem::remove(partial, ec);
            return {false, *bad};
        }
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return {false, "cannot name the copy " + target + ": " + ec.message()};
    }
    // A failure here does not undo the backup; the message then just gives 0 bytes.
    const auto bytes = std::filesystem::file_size(target, ec);
    return {true, "backed up " + databasePath + " to " + target + " (" + std::to_string(ec ? 0 : bytes) + " bytes)"};
}

Result Restore(const std::string& source, const std::string& databasePath)
{
    if (Database::IsPostgresAddress(databasePath)) {
        return {false, std::string("restore is for SQLite databases: ") + postgresAdvice};
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) {
        return {false, "no backup at " + source};
    }
    std::string error;
    Handle backup = Open(source, SQLITE_OPEN_READONLY, error);
    if (!backup) {
        return {false, error};
    }
    // Checked before the lock is taken and the target opened, so a bad backup leaves the database
    // untouched.
    if (auto bad = CheckCopy(backup.get(), source)) {
        return {false, *bad};
    }
    // Held until the copy is done: a server starting meanwhile refuses to.
    auto lock = DatabaseLock::Take(databasePath, DatabaseLock::Kind::exclusive, error);
    if (!lock) {
        return {false, "restore refused: " + error};
    }
    // With SQLITE_OPEN_CREATE a missing database is made and then filled by the copy.
    Handle target = Open(databasePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!target) {
        return {false, error};
    }
    if (auto failed = CopyPages(backup.get(), target.get())) {
        return {false, "the restore into " + databasePath + " failed: " + *failed};
    }
    if (auto bad = CheckCopy(target.get(), databasePath)) {
        return {false, "after the restore, " + *bad};
    }
    return {true, "restored " + databasePath + " from " + source};
}

} // namespace Backup
