// Kept-alive connections whose next request follows at once, in pieces or after
// a pause: the worker that answered one may serve the next itself, but must hand
// the connection back rather than wait on a request that is not whole.

#include "tests/server/RawClient.h"
#include "tests/server/ServerFixture.h"

#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string topicsRequest = "GET /api/college/topics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

class KeptAliveTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        // One worker: a worker held by one connection shows as another kept waiting.
        settings.limits.workers = 1;
        settings.limits.keepServingSeconds = 0.05;
        settings.limits.maxRequestsPerConnection = 4;
    }
};

} // namespace

TEST_F(KeptAliveTest, EveryNextRequestIsAnsweredHoweverItArrives)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds pauseBefore; // after the previous reply
        size_t split; // bytes sent before a pause inside the headers; 0: all at once
        std::chrono::milliseconds pauseInside;
    };
    const Case cases[] = {
        {"at once", 0ms, 0, 0ms},
        {"after the worker gave up waiting", 150ms, 0, 0ms},
        {"first bytes at once, the rest later", 0ms, 10, 150ms},
        {"headers all but their last line end", 0ms, topicsRequest.size() - 2, 150ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = raw::Connect(server->Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(raw::Send(fd, topicsRequest));
        auto first = raw::ReadReply(fd, 5s);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->status, 200);

        std::this_thread::sleep_for(c.pauseBefore);
        if (c.split == 0) {
            ASSERT_TRUE(raw::Send(fd, topicsRequest));
        } else {
            ASSERT_TRUE(raw::Send(fd, topicsRequest.substr(0, c.split)));
            std::this_thread::sleep_for(c.pauseInside);
            ASSERT_TRUE(raw::Send(fd, topicsRequest.substr(c.split)));
        }
        auto second = raw::ReadReply(fd, 5s);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->status, 200);
        EXPECT_EQ(second->body, first->body);
        ::close(fd);
    }
}

TEST_F(KeptAliveTest, AHalfSentRequestDoesNotHoldTheOnlyWorker)
{
    const int slow = raw::Connect(server->Port());
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(raw::Send(slow, topicsRequest));
    ASSERT_TRUE(raw::ReadReply(slow, 5s));
    // The next request begins at once and stops halfway through its headers.
    ASSERT_TRUE(raw::Send(slow, "GET /api/college/topics HTTP/1.1\r\n"));

    // Well within the header deadline, another client is answered.
    const int other = raw::Connect(server->Port());
    ASSERT_GE(other, 0);
    ASSERT_TRUE(raw::Send(other, topicsRequest));
    auto reply = raw::ReadReply(other, 2s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);

    // And the half-sent one is still served once it is whole.
    ASSERT_TRUE(raw::Send(slow, "Host: 127.0.0.1\r\n\r\n"));
    auto finished = raw::ReadReply(slow, 5s);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 200);
    ::close(other);
    ::close(slow);
}

TEST_F(KeptAliveTest, TheRequestCapHoldsWhenTheWorkerServesInTurn)
{
    const int fd = raw::Connect(server->Port());
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(raw::Send(fd, topicsRequest));
        auto reply = raw::ReadReply(fd, 5s);
        ASSERT_TRUE(reply) << "request " << i;
        EXPECT_EQ(reply->status, 200);
    }
    // The fourth reply was the connection's last.
    EXPECT_TRUE(raw::ClosedByPeer(fd, 2000ms));
    ::close(fd);
}
