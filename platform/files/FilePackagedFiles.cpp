/*
 * Reads a local file whole on a background thread. StartRead creates a FileRead, whose worker
 * calls ReadRegularFile and then stores the result and sets the done flag under one lock. Callers
 * poll IsDone or block in WaitUntilDone before they take the data.
 */
#include "platform/files/FilePackagedFiles.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<std::string> ReadRegularFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> contents;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string data;
        // The size is only a hint for the reservation; the loop reads until the end of the file.
        data.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[64 * 1024];
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                data.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                contents = std::move(data);
                break;
            } else if (errno != EINTR) {
                // An interrupted read is tried again; any other error drops the partial data.
                break;
            }
        }
    }
    ::close(fd);
    return contents;
}

class FileRead final : public IPackagedFileRead {
public:
    explicit FileRead(std::string path)
        : worker([this, path = std::move(path)] {
            auto contents = ReadRegularFile(path);
            std::lock_guard lock(mutex);
            data = std::move(contents);
            done = true;
            finished.notify_all();
        })
    {
    }
    // Blocks until the read ends, because the worker writes to this object's members.
    ~FileRead() override { worker.join(); }

    bool IsDone() const override
    {
        std::lock_guard lock(mutex);
        return done;
    }
    void WaitUntilDone() override
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
    const std::optional<std::string>& Data() const override
    {
        // The lock ends with the call but the reference lives on, so use it only after the read is
        // done, when nothing writes to it any more.
        std::lock_guard lock(mutex);
        return data;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<std::string> data;
    std::thread worker;  // last: starts once everything it touches exists
};

} // namespace

std::unique_ptr<IPackagedFileRead> FilePackagedFiles::StartRead(const std::string& address)
{
    std::string path = address;
    if (path.rfind("file://", 0) == 0)
        path.erase(0, 7);
    return std::make_unique<FileRead>(std::move(path));
}
