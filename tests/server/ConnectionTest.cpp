// A connection's wait on its socket, which the server's read and write deadlines rest on.

#include "server/net/Connection.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = Connection::Clock;

// A wait that gives up has reached its deadline: the server counts a slow body only when
// the clock has passed it, so a wait ending a fraction of a millisecond early lost the count.
TEST(ConnectionWaitTest, AWaitThatGivesUpHasReachedItsDeadline)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Connection connection(pair[0], nullptr, "127.0.0.1", 0);
    for (const auto wait : {std::chrono::microseconds(0), std::chrono::microseconds(300), std::chrono::microseconds(999),
             std::chrono::microseconds(1500), std::chrono::microseconds(20700)}) {
        for (int round = 0; round < 5; ++round) {
            const auto deadline = Clock::now() + wait;
            EXPECT_FALSE(connection.Wait(POLLIN, deadline));
            EXPECT_GE(Clock::now(), deadline) << "a wait of " << wait.count() << " us ended early";
        }
    }
    // Data already there is seen before any deadline.
    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    EXPECT_TRUE(connection.Wait(POLLIN, Clock::now() + std::chrono::seconds(5)));
    ::close(pair[1]);
}

} // namespace
