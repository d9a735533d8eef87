/*
 * Replaces a file through a temporary one in the same folder, which keeps the rename within one
 * file system. The order matters: the data is synced before the rename, or a crash could leave the
 * new name on incomplete contents. The first failure is the one reported, and the temporary file
 * is then removed.
 */
#include "platform/files/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string ErrnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

bool WriteAll(int fd, std::string_view data)
{
    // A write may take only part of the data: of 10 bytes with 4 taken, the next round writes 6.
    while (!data.empty()) {
        ssize_t wrote = ::write(fd, data.data(), data.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    // "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view contents)
{
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // The process id and the counter keep concurrent writers apart; a name left over from
        // before gives EEXIST and the next number is tried.
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // 0666 before the umask, as any newly created file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return ErrnoText("cannot create " + temporary, errno);
    }
    if (fd < 0)
        return "cannot create a temporary file beside " + path;
    std::optional<std::string> failure;
    if (!WriteAll(fd, contents))
        failure = ErrnoText("cannot write " + temporary, errno);
    else if (::fsync(fd) != 0)
        failure = ErrnoText("cannot sync " + temporary, errno);
    if (::close(fd) != 0 && !failure)
        failure = ErrnoText("cannot close " + temporary, errno);
    if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0)
        failure = ErrnoText("cannot replace " + path, errno);
    if (failure) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // The rename lasts only once the folder is synced too.
    int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new contents are already in place, so trouble with the folder is not reported as a
    // failure.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}
