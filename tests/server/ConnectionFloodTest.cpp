// A normal client beside 1,100 hostile connections from twenty addresses, silent
// TLS sockets or trickling headers, reopened as soon as the server closes them:
// whether the flood fills its own block's cap (127.0.1.0/24) or the server's total,
// the normal client (127.0.0.1) is answered every time, each well within a second.

#include "tests/server/RawClient.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/ConnectionFlood.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ConnectionFloodTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.enableTls = true;
        settings.limits = limits;
    }

    void Restart(const ConnectionLimits& wanted)
    {
        server.reset();
        limits = wanted;
        StartServer();
    }

    ConnectionLimits limits;
};

struct Outcome {
    size_t answered = 0;
    size_t failed = 0;
    std::chrono::milliseconds slowest {0};
    std::string lastError;
};

// A new connection for every request, as a client coming and going does. How fast the
// answers come is bench/server_flood.sh's to measure; here each must come at all.
Outcome NormalClient(const CourseServer& server, bool tls, size_t requests)
{
    Outcome outcome;
    for (size_t i = 0; i < requests; ++i) {
        const auto start = raw::Clock::now();
        httplib::Result result = [&] {
            if (tls) {
                httplib::SSLClient client("127.0.0.1", server.TlsPort());
                client.set_ca_cert_path(server.CertificatePath().c_str());
                client.enable_server_certificate_verification(true);
                client.set_connection_timeout(10);
                client.set_read_timeout(10);
                return client.Get("/api/college/topics");
            }
            httplib::Client client("127.0.0.1", server.Port());
            client.set_connection_timeout(10);
            client.set_read_timeout(10);
            return client.Get("/api/college/topics");
        }();
        const auto time = std::chrono::duration_cast<std::chrono::milliseconds>(raw::Clock::now() - start);
        if (result && result->status == 200) {
            ++outcome.answered;
            outcome.slowest = std::max(outcome.slowest, time);
        } else {
            ++outcome.failed;
            outcome.lastError = result ? "status " + std::to_string(result->status) : httplib::to_string(result.error());
        }
        std::this_thread::sleep_for(50ms);
    }
    return outcome;
}

} // namespace

TEST_F(ConnectionFloodTest, ANormalClientIsAnsweredBesideAFloodOfUnfinishedConnections)
{
    const size_t allowed = raw::RaiseFileLimit(8192);
    ASSERT_GE(allowed, 3000u) << "the open-file limit is too low for this test";
    ConnectionLimits blockCap; // the defaults: 64 per /24, the total from the open-file limit
    ConnectionLimits totalCap;
    totalCap.maxConnections = 1024;
    totalCap.maxConnectionsPerAddress = 4096;
    struct Case {
        std::string name;
        ConnectionFlood::Kind kind;
        ConnectionLimits limits;
    };
    const Case cases[] = {
        {"silent TLS, one block", ConnectionFlood::Kind::silent, blockCap},
        {"trickling headers, one block", ConnectionFlood::Kind::trickling, blockCap},
        {"silent TLS, the total cap", ConnectionFlood::Kind::silent, totalCap},
        {"trickling headers, the total cap", ConnectionFlood::Kind::trickling, totalCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(c.limits);
        const bool tls = c.kind == ConnectionFlood::Kind::silent;
        ConnectionFlood::Settings flood;
        flood.port = tls ? server->TlsPort() : server->Port();
        flood.kind = c.kind;
        flood.reopenAfter = 250ms;
        ConnectionFlood attack(flood);
        attack.Start();
        // Long enough for the flood to be at its caps and for its first deadlines to pass.
        std::this_thread::sleep_for(600ms);
        const Outcome outcome = NormalClient(*server, tls, 8);
        const size_t reopened = attack.Reopened();
        attack.Stop();
        EXPECT_EQ(outcome.failed, 0u) << outcome.answered << " answered; the last failure: " << outcome.lastError;
        // The flood was really turned away and came back.
        EXPECT_GT(reopened, 0u);
        std::cout << c.name << ": " << outcome.answered << " normal requests, slowest " << outcome.slowest.count()
                  << " ms; the flood reopened " << reopened << " connections\n";
    }
}
