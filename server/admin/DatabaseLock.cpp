/*
 * Turns a flock on a file beside the database into an owned object: Take opens the file and tries
 * the lock once, the returned object owns the descriptor, and closing that descriptor gives the
 * lock up.
 */
#include "server/admin/DatabaseLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

std::optional<DatabaseLock> DatabaseLock::Take(const std::string& databasePath, Kind kind, std::string& error)
{
    const std::string path = LockPath(databasePath);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open the lock file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // flock, not fcntl: SQLite's own fcntl locks on the database are never disturbed.
    while (::flock(fd, (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        // The messages are built before close, which may overwrite errno.
        const bool held = errno == EWOULDBLOCK;
        error = held ? (kind == Kind::shared ? "a restore of " + databasePath + " is running"
                                             : "a server is using " + databasePath + "; stop it first")
                     : "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    return DatabaseLock(fd);
}

// The source is left with -1, which the destructor skips, so one descriptor is not closed twice.
DatabaseLock::DatabaseLock(DatabaseLock&& other) noexcept
    : fd(std::exchange(other.fd, -1))
{
}

DatabaseLock& DatabaseLock::operator=(DatabaseLock&& other) noexcept
{
    // Without this test, a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

DatabaseLock::~DatabaseLock()
{
    if (fd >= 0) {
        ::close(fd);
    }
}
