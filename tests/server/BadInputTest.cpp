/*
 * Sends a running server broken or unauthorised requests and checks that it answers in JSON with
 * status 0 and goes on serving. Three tests use the HTTP client, with tables of requests and
 * expected codes. The fourth writes raw bytes to a socket, since a proper client would not produce
 * them, and judges the server by the good requests that follow.
 */
#include "tests/server/ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

class BadInputTest : public ServerFixture { };

// Sends raw bytes on a new connection and reads whatever comes back.
std::string RawExchange(int port, const std::string& bytes)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The server may close early on bad bytes. Without MSG_NOSIGNAL, writing to the closed
        // connection could raise SIGPIPE and end the test process.
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Ends the input while leaving the reply readable, so a server waiting for more bytes sees
        // that none will come.
        shutdown(fd, SHUT_WR);
        char buffer[4096];
        // A silent server holds each recv for ten seconds at most; the timeout returns -1 and ends
        // the loop.
        timeval timeout {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ssize_t got = 0;
        while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            reply.append(buffer, static_cast<size_t>(got));
        }
    }
    // Reached after a failed connect too, in which case the reply is empty.
    close(fd);
    return reply;
}

} // namespace

TEST_F(BadInputTest, MalformedBodiesGetJsonErrors)
{
    struct Case {
        std::string name;
        std::string path;
        std::string contentType;
        std::string body;
        int status;
    };
    // A body that yields no usable token is a failed login, 401, while broken multipart is a bad
    // request, 400. The oversize body has 7 + 200 * 1024 = 204807 bytes and gets 413.
    const std::vector<Case> cases = {
        {"garbled form", "/api/auth/fblogin", "application/x-www-form-urlencoded", "%zz&&==&fbtoken%=%%", 401},
        {"token with bad bytes", "/api/auth/fblogin", "application/x-www-form-urlencoded", "fbtoken=%FF%FE%00.", 401},
        {"JSON instead of a form", "/api/auth/glogin", "application/json", R"({"gtoken":"x"})", 401},
        {"multipart without boundary", "/api/auth/glogin", "multipart/form-data", "--x\r\n\r\n", 400},
        {"multipart cut off", "/api/auth/glogin", "multipart/form-data; boundary=abc",
            "--abc\r\nContent-Disposition: form-data; name=\"gtoken\"\r\n\r\nxyz", 400},
        {"oversize body", "/api/auth/glogin", "application/x-www-form-urlencoded",
            "gtoken=" + std::string(200 * 1024, 'a'), 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each case, so a connection the server closed after one bad body cannot
        // disturb the next.
        auto client = Client();
        auto result = client.Post(c.path.c_str(), c.body, c.contentType.c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        auto body = Json(result);
        ASSERT_TRUE(body.is_object()) << result->body;
        EXPECT_TRUE(body["message"].is_string());
        EXPECT_EQ(body["status"], 0);
        // A refused login must not hand out a session either.
        EXPECT_TRUE(SessionFromLoginReply(result).empty());
    }
    // Still serving.
    EXPECT_TRUE(Get("/api/college/topics")["data"].is_array());
}

TEST_F(BadInputTest, BearerHeaderMustHoldAKnownSession)
{
    const std::string session = SignIn("facebook", "fb-1001");
    // Several headers are built from a valid session, so each differs from a good one in a single
    // respect. The upper-case row is a run of A of the same length, not the session in capitals.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"scheme only", "Bearer"},
        {"scheme and space", "Bearer "},
        {"other scheme", "Basic " + session},
        {"lower-case scheme", "bearer " + session},
        {"token with a suffix", "Bearer " + session + "0"},
        {"token cut short", "Bearer " + session.substr(1)},
        {"upper-case token", "Bearer " + std::string(session.size(), 'A')},
        {"unknown token", "Bearer " + std::string(64, '0')},
        {"quote in token", "Bearer ' OR '1'='1"},
    };
    for (const auto& [name, header] : cases) {
        SCOPED_TRACE(name);
        auto client = Client();
        auto result = client.Get("/api/profile", {{"Authorization", header}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
        auto body = Json(result);
        EXPECT_EQ(body["status"], 0);
        EXPECT_FALSE(body.contains("uid"));
    }
    // The untouched session still works, so the refusals came from the altered headers and did not
    // end the session.
    EXPECT_EQ(Profile(session)["points"], 150);
}

TEST_F(BadInputTest, UnknownRoutesAndMethodsGetJsonErrors)
{
    auto client = Client();
    struct Case {
        std::string name;
        httplib::Result result;
    };
    // httplib::Result can be moved but not copied, so the cases are pushed one by one; a braced
    // list would have to copy them.
    std::vector<Case> cases;
    cases.push_back({"GET on a login route", client.Get("/api/auth/fblogin")});
    cases.push_back({"POST on a list", client.Post("/api/college/topics", httplib::Params {{"a", "b"}})});
    cases.push_back({"GET on the certificate purchase", client.Get("/api/college/purchase_certificate/1")});
    cases.push_back({"no such path", client.Get("/wp-admin")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.result);
        // A known path with the wrong method is answered like an unknown path, with 404 and not
        // 405.
        EXPECT_EQ(c.result->status, 404);
        EXPECT_EQ(Json(c.result)["status"], 0);
    }
}

TEST_F(BadInputTest, GarbageOnTheWireDoesNotStopTheServer)
{
    // The second string gives its length because it contains a zero byte. The Content-Length in
    // the third exceeds 64 bits, and the last promises 20 body bytes but sends 8.
    for (const std::string& bytes : {std::string("GARBAGE\r\n\r\n"), std::string("\x16\x03\x01\x02\x00\x01", 6),
             std::string("GET /api/college/topics HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n"),
             std::string("POST /api/auth/fblogin HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\nfbtoken=")}) {
        // The reply is ignored, as some of these bytes may get none.
        RawExchange(server->Port(), bytes);
    }
    EXPECT_EQ(Get("/api/college/topics")["data"].size(), 6u);
    EXPECT_EQ(Get("/json/")["country"], "EG");
}
