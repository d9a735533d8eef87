/*
 * Writes the file by holding an open descriptor for each folder and doing the next step relative
 * to it, so a path checked once is not looked up again by its full text. The name is split into
 * pieces and checked first, then the folders are entered one by one, and the temporary file is
 * created, filled, synced, closed and renamed in the last folder. Failures come back as text, and
 * the joined path serves only those messages. The counter for temporary names is shared by all
 * calls in the process.
 */
#include "platform/files/ReplaceFileBeneath.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

bool WriteAll(int fd, std::string_view data)
{
    // One write may take only part of the data, so the rest stays in the view for the next round;
    // a call interrupted by a signal is repeated.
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

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd(fd)
    {
    }
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd; }
    // Takes ownership of the new descriptor after closing the old one, so a parent folder stays
    // open until the child has been opened through it.
    void Reset(int other)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }
    // Hands the descriptor over without closing it, so the caller can check the result of close
    // and the destructor does not close the same number again.
    int Release()
    {
        int held = fd;
        fd = -1;
        return held;
    }

private:
    int fd;
};

// Splits at slashes and drops empty and "." pieces: "a//./b.txt" gives "a" and "b.txt". A ".." is
// kept, for the caller to refuse.
std::vector<std::string> Pieces(const std::string& name)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string piece = name.substr(start, slash - start);
        if (!piece.empty() && piece != ".")
            pieces.push_back(std::move(piece));
        start = slash + 1;
    }
    return pieces;
}

// The folder `piece` inside `parent`, made when missing; a link is refused, not followed.
std::optional<std::string> EnterFolder(Descriptor& folder, const std::string& piece, const std::string& shown)
{
    // The first round may find the folder missing and make it; the second opens it. EEXIST from
    // mkdirat means something took the name in between, and the second open still checks that it
    // is a real folder.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int next = ::openat(folder.Get(), piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0) {
            folder.Reset(next);
            return std::nullopt;
        }
        if (errno == ELOOP || errno == ENOTDIR)
            return shown + " is a link or not a folder";
        if (errno != ENOENT || attempt > 0)
            return ErrnoText("cannot open the folder " + shown, errno);
        if (::mkdirat(folder.Get(), piece.c_str(), 0777) != 0 && errno != EEXIST)
            return ErrnoText("cannot create the folder " + shown, errno);
    }
    return "cannot open the folder " + shown;
}

} // namespace

std::optional<std::string> ReplaceFileBeneath(const std::string& folder, const std::string& name,
                                              std::string_view contents)
{
    const std::vector<std::string> pieces = Pieces(name);
    // Pieces drops the empty end of "a/b/", which would otherwise be written as a file "b".
    if (pieces.empty() || name.back() == '/')
        return "no file name in \"" + name + "\"";
    for (const auto& piece : pieces) {
        if (piece == "..")
            return "\"" + name + "\" leaves its folder";
    }
    Descriptor at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.Get() < 0)
        return ErrnoText("cannot open the folder " + folder, errno);
    std::string shown = folder;
    // Stops before the last piece: for "a/b/c.txt" it enters "a" and "b".
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        shown += "/" + pieces[i];
        if (auto failure = EnterFolder(at, pieces[i], shown))
            return failure;
    }
    const std::string& last = pieces.back();
    const std::string target = shown + "/" + last;

    // A short name, so that any name the folder allows can be written.
    static std::atomic<unsigned> counter{ 0 };
    std::string temporary;
    Descriptor file;
    // O_EXCL fails with EEXIST on a name already there, and the next round takes the next number.
    // Reset has nothing to close here, so errno is still that of openat.
    for (int attempt = 0; attempt < 16 && file.Get() < 0; ++attempt) {
        temporary = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // 0666 before the umask, as any newly created file.
        file.Reset(::openat(at.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.Get() < 0 && errno != EEXIST)
            return ErrnoText("cannot create a temporary file beside " + target, errno);
    }
    if (file.Get() < 0)
        return "cannot create a temporary file beside " + target;
    std::optional<std::string> failure;
    if (!WriteAll(file.Get(), contents))
        failure = ErrnoText("cannot write " + target, errno);
    else if (::fsync(file.Get()) != 0)
        failure = ErrnoText("cannot sync " + target, errno);
    // Closed even after a failed write, but the first failure is the one reported.
    if (::close(file.Release()) != 0 && !failure)
        failure = ErrnoText("cannot close " + target, errno);
    // The rename replaces a link at the last piece itself, never what it points to.
    if (!failure && ::renameat(at.Get(), temporary.c_str(), at.Get(), last.c_str()) != 0)
        failure = ErrnoText("cannot replace " + target, errno);
    if (failure) {
        ::unlinkat(at.Get(), temporary.c_str(), 0);
        return failure;
    }
    // The rename lasts only once the folder is synced too.
    ::fsync(at.Get());
    return std::nullopt;
}
