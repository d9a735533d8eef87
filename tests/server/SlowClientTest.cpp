// Slow and idle clients against the real server: they must not keep anyone
// else waiting. Bounds here are generous on purpose; they catch a server that
// queues normal clients behind slow ones (seconds), not jitter.

#include "tests/server/RawClient.h"
#include "tests/server/ServerFixture.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string topicsRequest = "GET /api/college/topics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Each source in a block of its own: the caps count a client by its /24.
std::string Source(int index)
{
    return "127.0." + std::to_string(index) + ".1";
}

class SlowClientTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.limits.headerSeconds = 1.5;
        settings.limits.handshakeSeconds = 1.5;
        settings.limits.idleSeconds = 3;
        settings.limits.bodySeconds = 1;
        settings.limits.evictionGraceSeconds = 1;
        settings.limits.scarceIdleSeconds = 2.5;
        settings.enableTls = enableTls;
    }
    bool enableTls = false;
};

// One request on an open connection; its time, or nullopt when it got no 200.
std::optional<std::chrono::milliseconds> TimedRequest(int fd)
{
    const auto start = raw::Clock::now();
    if (!raw::Send(fd, topicsRequest)) {
        return std::nullopt;
    }
    auto reply = raw::ReadReply(fd, 10s);
    if (!reply || reply->status != 200) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(raw::Clock::now() - start);
}

} // namespace

TEST_F(SlowClientTest, TricklingAndIdleSocketsDoNotDelayANormalClient)
{
    // 200 trickling and 1,000 idle sockets on this side, as many on the server's.
    const size_t allowed = raw::RaiseFileLimit(4096);
    ASSERT_GE(allowed, 2600u) << "the open-file limit is too low for this test";

    // Twenty addresses of ten trickling connections each, then fifty of twenty idle ones.
    std::vector<int> trickling;
    for (int i = 0; i < 200; ++i) {
        const int fd = raw::Connect(server->Port(), Source(2 + i / 10));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(raw::Send(fd, "GET /api/college/topics HTTP/1.1\r\n"));
        trickling.push_back(fd);
    }
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = raw::Connect(server->Port(), Source(30 + i / 20));
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }

    std::atomic<bool> trickle {true};
    std::thread trickler([&] {
        while (trickle) {
            for (int fd : trickling) {
                ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            std::this_thread::sleep_for(200ms);
        }
    });

    // The normal client: one kept-alive connection for the whole run, and a new one now and then.
    const int keptAlive = raw::Connect(server->Port());
    ASSERT_GE(keptAlive, 0);
    std::vector<std::chrono::milliseconds> times;
    const auto end = raw::Clock::now() + 2500ms;
    for (int i = 0; raw::Clock::now() < end; ++i) {
        auto time = TimedRequest(keptAlive);
        ASSERT_TRUE(time) << "request " << i << " on the kept-alive connection failed";
        times.push_back(*time);
        if (i % 5 == 0) {
            const int fresh = raw::Connect(server->Port());
            ASSERT_GE(fresh, 0);
            auto freshTime = TimedRequest(fresh);
            ::close(fresh);
            ASSERT_TRUE(freshTime) << "request " << i << " on a new connection failed";
            times.push_back(*freshTime);
        }
        std::this_thread::sleep_for(50ms);
    }
    const auto slowest = *std::max_element(times.begin(), times.end());
    EXPECT_LT(slowest, 1000ms) << times.size() << " requests";
    std::cout << times.size() << " normal requests beside 200 trickling and 1,000 idle sockets; slowest "
              << slowest.count() << " ms\n";

    // Every trickling connection is closed once its header deadline has passed.
    size_t tricklersClosed = 0;
    for (int fd : trickling) {
        tricklersClosed += raw::ClosedByPeer(fd, 3000ms) ? 1 : 0;
    }
    trickle = false;
    trickler.join();
    EXPECT_EQ(tricklersClosed, trickling.size());

    // The idle ones are closed too: the excess at once to make room, the rest when idle too long.
    size_t idleClosed = 0;
    for (int fd : idle) {
        idleClosed += raw::ClosedByPeer(fd, 3000ms) ? 1 : 0;
    }
    EXPECT_EQ(idleClosed, idle.size());

    // The normal client still holds its connection.
    EXPECT_TRUE(TimedRequest(keptAlive));
    for (int fd : trickling) {
        ::close(fd);
    }
    for (int fd : idle) {
        ::close(fd);
    }
    ::close(keptAlive);
}

TEST_F(SlowClientTest, ConnectionsBeyondTheAddressCapAreRefusedAtOnce)
{
    raw::RaiseFileLimit(1024);
    std::vector<int> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(raw::Connect(server->Port(), "127.0.9.1"));
        ASSERT_GE(held.back(), 0);
    }
    // Another address of the same /24 is the same client.
    const int refused = raw::Connect(server->Port(), "127.0.9.200");
    ASSERT_GE(refused, 0);
    auto reply = raw::ReadReply(refused, 2s);
    ASSERT_TRUE(reply) << "the connection beyond the cap was kept waiting";
    EXPECT_EQ(reply->status, 503);
    // Another block is served as usual.
    const int other = raw::Connect(server->Port(), "127.0.10.1");
    EXPECT_TRUE(TimedRequest(other));
    // Once the held ones have had their chance, a new connection of the block takes
    // the place of the one silent longest.
    std::this_thread::sleep_for(1200ms);
    const int later = raw::Connect(server->Port(), "127.0.9.2");
    ASSERT_GE(later, 0);
    EXPECT_TRUE(TimedRequest(later));
    EXPECT_TRUE(raw::ClosedByPeer(held.front(), 1000ms));
    size_t stillOpen = 0;
    for (size_t i = 1; i < held.size(); ++i) {
        stillOpen += raw::ClosedByPeer(held[i], 0ms) ? 0 : 1;
    }
    EXPECT_EQ(stillOpen, held.size() - 1);
    for (int fd : held) {
        ::close(fd);
    }
    ::close(refused);
    ::close(other);
    ::close(later);
}

TEST_F(SlowClientTest, AStalledBodyIsCutOffAtItsDeadline)
{
    const int fd = raw::Connect(server->Port());
    ASSERT_TRUE(raw::Send(fd, "POST /api/auth/fblogin HTTP/1.1\r\nHost: x\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nfbtoken="));
    // The body may take 1 s plus its length's share; well before ten times that it is gone.
    const auto start = raw::Clock::now();
    EXPECT_TRUE(raw::ClosedByPeer(fd, 10s));
    EXPECT_GE(raw::Clock::now() - start, 900ms);
    ::close(fd);
}

class SlowTlsClientTest : public SlowClientTest {
protected:
    void SetUp() override
    {
        enableTls = true;
        SlowClientTest::SetUp();
    }
};

TEST_F(SlowTlsClientTest, StalledHandshakesAreClosedAndDoNotDelayOthers)
{
    std::vector<int> stalled;
    for (int i = 0; i < 40; ++i) {
        const int fd = raw::Connect(server->TlsPort(), Source(2 + i / 10));
        ASSERT_GE(fd, 0);
        // The first bytes of a ClientHello record, and nothing more.
        ASSERT_TRUE(raw::Send(fd, std::string("\x16\x03\x01\x02\x00\x01", 6)));
        stalled.push_back(fd);
    }
    httplib::SSLClient client("127.0.0.1", server->TlsPort());
    client.set_ca_cert_path(server->CertificatePath().c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(10);
    for (int i = 0; i < 5; ++i) {
        const auto start = raw::Clock::now();
        auto result = client.Get("/api/college/topics");
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_LT(raw::Clock::now() - start, 1000ms);
    }
    size_t closed = 0;
    for (int fd : stalled) {
        closed += raw::ClosedByPeer(fd, 4000ms) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(closed, stalled.size());
}
