#pragma once

// Who holds a SQLite database: every server process shares a lock on a file beside it
// ("college.db.lock"), and a restore takes it alone, so neither runs under the other.

#include <optional>
#include <string>

class DatabaseLock {
public:
    enum class Kind { shared, exclusive };

    // Takes the lock without waiting; nothing, with a message in `error`, when another
    // process holds it the other way.
    static std::optional<DatabaseLock> Take(const std::string& databasePath, Kind kind, std::string& error);

    DatabaseLock(DatabaseLock&& other) noexcept;
    DatabaseLock& operator=(DatabaseLock&& other) noexcept;
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    ~DatabaseLock();

    static std::string LockPath(const std::string& databasePath) { return databasePath + ".lock"; }

private:
    explicit DatabaseLock(int fd)
        : fd(fd)
    {
    }
    int fd = -1;
};
