#pragma once
// Whole lines to a file descriptor, gathered and written together: at most a
// twentieth of a second late, at once when many are waiting, and all of them by Flush
// and on destruction. A line per request then costs a copy, not a system call under a
// lock every worker waits on.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class BufferedLineWriter {
public:
    explicit BufferedLineWriter(int fd);
    ~BufferedLineWriter();
    BufferedLineWriter(const BufferedLineWriter&) = delete;
    BufferedLineWriter& operator=(const BufferedLineWriter&) = delete;

    // Adds one line (the newline is added here).
    void Add(std::string_view line);
    // Writes every line added so far, then `line` if it is not empty, before returning.
    void Flush(std::string_view line = {});

    static constexpr std::chrono::milliseconds delay {50};
    static constexpr std::size_t batchBytes = 16 * 1024;

private:
    void WriteLocked(std::string_view more);
    void Run();

    const int fd;
    std::mutex mutex;
    std::condition_variable wake;
    std::string waiting;
    bool stopping = false;
    std::thread flusher;
};
