/*
 * Gathers lines in one string and has a background thread write them out in batches. Add appends
 * and wakes that thread when the string was empty; Run then sleeps for the delay and writes
 * whatever has gathered. One mutex guards the string and stays held during the write itself.
 */
#include "server/net/BufferedLineWriter.h"

#include <cerrno>
#include <unistd.h>

BufferedLineWriter::BufferedLineWriter(int fd)
    : fd(fd)
    , flusher([this] { Run(); })
{
}

// Run leaves without writing once stopping is set, so the lines still waiting are written here,
// after the join.
BufferedLineWriter::~BufferedLineWriter()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    flusher.join();
    std::lock_guard lock(mutex);
    WriteLocked({});
}

void BufferedLineWriter::Add(std::string_view line)
{
    std::lock_guard lock(mutex);
    const bool wasEmpty = waiting.empty();
    waiting.append(line);
    waiting.push_back('\n');
    if (waiting.size() >= batchBytes) {
        WriteLocked({});
    } else if (wasEmpty) {
        // Later lines need no wake-up: the thread is already in its delay and will take them too.
        wake.notify_all();
    }
}

void BufferedLineWriter::Flush(std::string_view line)
{
    std::lock_guard lock(mutex);
    WriteLocked(line);
}

// Under the lock, so lines never interleave.
void BufferedLineWriter::WriteLocked(std::string_view more)
{
    if (!more.empty()) {
        waiting.append(more);
        waiting.push_back('\n');
    }
    std::size_t written = 0;
    while (written < waiting.size()) {
        const ssize_t n = ::write(fd, waiting.data() + written, waiting.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a log that cannot be written is dropped, never waited on
        written += static_cast<std::size_t>(n);
    }
    waiting.clear();
}

void BufferedLineWriter::Run()
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        wake.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping)
            break;
        // Lines that come meanwhile go out in the same write.
        wake.wait_for(lock, delay, [this] { return stopping; });
        WriteLocked({});
    }
}
