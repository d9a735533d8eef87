// A load balancer in front: its own connections have no per-address cap, and
// the client it names (X-Forwarded-For, or a PROXY protocol line) is counted
// instead, by its /24.

#include "tests/server/RawClient.h"
#include "tests/server/ServerFixture.h"

#include <openssl/ssl.h>

#include <condition_variable>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string proxy = "127.0.5.1";

std::string Topics(const std::string& extraHeaders = {})
{
    return "GET /api/college/topics HTTP/1.1\r\nHost: x\r\n" + extraHeaders + "\r\n";
}

class TrustedProxyTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.limits.maxConnectionsPerAddress = 3;
        settings.limits.evictionGraceSeconds = 30;
        settings.limits.trustedProxies = {*AddressRange::Parse("127.0.5.0/24")};
        settings.limits.proxyProtocol = proxyProtocol;
        settings.purchaseHook = [this] {
            std::unique_lock lock(gateMutex);
            ++waiting;
            gateChanged.notify_all();
            gateChanged.wait(lock, [this] { return open; });
        };
    }

    void TearDown() override
    {
        // A test that stops early must not leave purchases held at the gate.
        OpenGate();
        ServerFixture::TearDown();
    }

    // The server's own count of forwarded requests in flight reaches `count`. A slot
    // is given back just after its reply is written, so a client can read its reply first.
    bool ForwardedInFlightReaches(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (server->ForwardedInFlight() != count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    void OpenGate()
    {
        std::lock_guard lock(gateMutex);
        open = true;
        gateChanged.notify_all();
    }

    bool proxyProtocol = false;
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    int waiting = 0;
    bool open = true;
};

class ProxyProtocolTest : public TrustedProxyTest {
protected:
    void SetUp() override
    {
        proxyProtocol = true;
        TrustedProxyTest::SetUp();
    }
    void Adjust(CourseServer::Settings& settings) override
    {
        TrustedProxyTest::Adjust(settings);
        settings.enableTls = true;
    }
};

// The status of a request sent over TLS after `preface` in the clear, or 0.
int TlsStatusAfter(int port, const std::string& preface)
{
    const int fd = raw::Connect(port, proxy);
    if (fd < 0 || !raw::Send(fd, preface)) {
        return 0;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    int status = 0;
    const std::string request = Topics();
    if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
        char reply[64] = {};
        if (SSL_read(ssl, reply, sizeof reply - 1) > 12) {
            status = std::atoi(reply + 9);
        }
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(fd);
    return status;
}

std::optional<int> Status(int fd, const std::string& request)
{
    if (fd < 0 || !raw::Send(fd, request)) {
        return std::nullopt;
    }
    auto reply = raw::ReadReply(fd, 5s);
    return reply ? std::optional<int>(reply->status) : std::nullopt;
}

} // namespace

TEST_F(TrustedProxyTest, TheProxyHasNoCapAndEachForwardedClientHasItsOwn)
{
    // Ten connections of the proxy, over the cap of 3, all served.
    std::vector<int> proxied;
    for (int i = 0; i < 10; ++i) {
        proxied.push_back(raw::Connect(server->Port(), proxy));
        EXPECT_EQ(Status(proxied.back(), Topics("X-Forwarded-For: 198.51.100.7\r\n")), 200) << "connection " << i;
    }
    // An address outside the list is capped as before.
    std::vector<int> direct;
    for (int i = 0; i < 4; ++i) {
        direct.push_back(raw::Connect(server->Port(), "127.0.6.1"));
    }
    EXPECT_EQ(Status(direct.back(), Topics()), 503);

    // Three purchases of one forwarded client held in flight: its fourth request is
    // refused, another client behind the same proxy is served.
    const std::string session = SignIn("facebook", "behind-the-proxy");
    const int64_t courseWithAFreeLesson = 4;
    const auto lessons = Get("/api/college/course_lessons/" + std::to_string(courseWithAFreeLesson))["data"];
    ASSERT_FALSE(lessons.empty());
    const std::string buy = "GET /api/college/purchase_lesson/" + std::to_string(lessons[0]["id"].get<int64_t>())
        + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + session + "\r\n";
    // The proxied requests above are all done before the purchases take the client's slots.
    ASSERT_TRUE(ForwardedInFlightReaches(0));
    {
        std::lock_guard lock(gateMutex);
        open = false;
    }
    for (int i = 0; i < 3; ++i) {
        // The client's own proxy hop before ours: the last address that is not a trusted proxy counts.
        ASSERT_TRUE(raw::Send(proxied[i], buy + "X-Forwarded-For: 198.51.100.7, 127.0.5.9\r\n\r\n"));
    }
    {
        std::unique_lock lock(gateMutex);
        ASSERT_TRUE(gateChanged.wait_for(lock, 5s, [this] { return waiting >= 1; }));
    }
    // The first holds the writer, the others wait on it: once all three are under way
    // the client's next request is refused.
    ASSERT_TRUE(ForwardedInFlightReaches(3)) << "in flight: " << server->ForwardedInFlight();
    {
        const int fd = raw::Connect(server->Port(), proxy);
        EXPECT_EQ(Status(fd, Topics("X-Forwarded-For: 198.51.100.7\r\n")), 503);
        ::close(fd);
    }
    struct Case {
        std::string name;
        std::string forwardedFor;
        int status;
    };
    const Case cases[] = {
        {"the same client", "198.51.100.7", 503},
        {"the same client's /24", "198.51.100.200", 503},
        {"another client", "203.0.113.5", 200},
        {"no client named", "", 200},
        {"a name that is no address", "unknown", 200},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string header = cases[i].forwardedFor.empty() ? "" : "X-Forwarded-For: " + cases[i].forwardedFor + "\r\n";
        EXPECT_EQ(Status(proxied[3 + i], Topics(header)), cases[i].status);
    }
    OpenGate();
    // One of the three buys the lesson; the others find it owned.
    std::multiset<int> purchases;
    for (int i = 0; i < 3; ++i) {
        auto reply = raw::ReadReply(proxied[i], 5s);
        ASSERT_TRUE(reply) << "purchase " << i;
        purchases.insert(reply->status);
    }
    EXPECT_EQ(purchases, (std::multiset<int> {200, 409, 409}));
    // Served again once its requests are done.
    ASSERT_TRUE(ForwardedInFlightReaches(0));
    EXPECT_EQ(Status(proxied[9], Topics("X-Forwarded-For: 198.51.100.7\r\n")), 200);
    for (int fd : proxied) {
        ::close(fd);
    }
    for (int fd : direct) {
        ::close(fd);
    }
}

TEST_F(ProxyProtocolTest, TheClientOfThePROXYLineIsCounted)
{
    auto line = [](const std::string& client) { return "PROXY TCP4 " + client + " 127.0.0.1 40000 8080\r\n"; };
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(raw::Connect(server->Port(), proxy));
        EXPECT_EQ(Status(held.back(), line("198.51.100." + std::to_string(7 + i)) + Topics()), 200);
    }
    struct Case {
        std::string name;
        std::string sent;
        std::optional<int> status; // none: closed without a reply
    };
    const Case cases[] = {
        {"a fourth connection of the client's /24", line("198.51.100.99") + Topics(), std::nullopt},
        {"another client", line("203.0.113.5") + Topics(), 200},
        {"IPv6", "PROXY TCP6 2001:db8::1 ::1 40000 8080\r\n" + Topics(), 200},
        {"the proxy's own check", "PROXY UNKNOWN\r\n" + Topics(), 200},
        {"no PROXY line", Topics(), std::nullopt},
        {"a malformed line", "PROXY TCP4 198.51.100.1 nowhere 1 2\r\n" + Topics(), std::nullopt},
        {"a family that does not match", "PROXY TCP6 198.51.100.1 127.0.0.1 1 2\r\n" + Topics(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = raw::Connect(server->Port(), proxy);
        EXPECT_EQ(Status(fd, c.sent), c.status);
        if (!c.status) {
            EXPECT_TRUE(raw::ClosedByPeer(fd, 2s));
        }
        ::close(fd);
    }
    // On the TLS port the line comes before the handshake.
    EXPECT_EQ(TlsStatusAfter(server->TlsPort(), line("203.0.113.7")), 200);
    EXPECT_EQ(TlsStatusAfter(server->TlsPort(), line("198.51.100.50")), 0) << "the client's block is at its cap";
    // A PROXY line from anyone else is no request.
    const int stranger = raw::Connect(server->Port(), "127.0.6.1");
    EXPECT_EQ(Status(stranger, line("203.0.113.9") + Topics()), 400);
    ::close(stranger);
    for (int fd : held) {
        ::close(fd);
    }
}
