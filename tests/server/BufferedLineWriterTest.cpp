#include "server/net/BufferedLineWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Reads what the pipe holds until `want` bytes came or nothing more comes for a while.
std::string ReadPipe(int fd, std::size_t want)
{
    std::string out;
    char buffer[4096];
    while (out.size() < want) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Lines from many threads arrive whole, each thread's in its order, without a flush
// (the writer's own timer), before a line written at once, and the last ones on
// destruction.
TEST(BufferedLineWriterTest, LinesArriveWholeInOrderAndNoneIsLost)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    std::string expectedTail;
    {
        BufferedLineWriter writer(fds[1]);
        writer.Add("first");
        EXPECT_EQ(ReadPipe(fds[0], 6), "first\n");

        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&writer, t] {
                for (int i = 0; i < 2000; ++i)
                    writer.Add("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (auto& thread : threads)
            thread.join();
        writer.Flush("at once");
        std::string all;
        std::size_t lines = 0;
        while (lines < 8001) {
            std::string more = ReadPipe(fds[0], 1);
            if (more.empty())
                break;
            all += more;
            lines = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
        }
        ASSERT_EQ(lines, 8001u);
        int next[4] = {0, 0, 0, 0};
        std::size_t start = 0;
        for (std::size_t n = 0; n < 8000; ++n) {
            const std::size_t end = all.find('\n', start);
            const std::string line = all.substr(start, end - start);
            start = end + 1;
            const int t = line[7] - '0';
            ASSERT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(next[t]));
            ++next[t];
        }
        EXPECT_EQ(all.substr(start), "at once\n");
        writer.Add("last");
        expectedTail = "last\n";
    }
    EXPECT_EQ(ReadPipe(fds[0], expectedTail.size()), expectedTail);
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
