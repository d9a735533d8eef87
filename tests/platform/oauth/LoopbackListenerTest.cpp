#include "platform/services/oauth/LoopbackListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Gives a connected descriptor that the caller must close, or -1 when nobody listens on the port.
// Tests use the -1 to show that a listener has closed.
int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // With a five-second receive limit, a listener that neither answers nor closes makes recv
    // return -1 instead of hanging the test run.
    timeval limit {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Sends the bytes and reads the whole answer; empty when the connection was refused.
std::string Exchange(int port, const std::string& bytes)
{
    const int fd = Connect(port);
    if (fd < 0) {
        return {};
    }
    // The listener may close while bytes are still being sent, as with an oversized head.
    // MSG_NOSIGNAL turns that into an error return; without it SIGPIPE would end the test process.
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // The answer counts as complete when the listener closes the connection, so no Content-Length
    // is read. An error or the receive limit ends the loop too, leaving what arrived so far.
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

// Without a line break find gives npos and the whole text is returned, so an empty answer stays
// empty and fails the comparison with a status.
std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

struct Served {
    LoopbackListener::End end;
    LoopbackListener::Redirect redirect;
};

// Runs Wait on its own thread. The listener is captured by reference and must outlive the future.
// Declaring the future after the listener ensures this even when an ASSERT leaves the test early:
// the future is destroyed first, and its destructor waits for the task to end.
std::future<Served> Serve(LoopbackListener& listener, std::chrono::milliseconds within)
{
    return std::async(std::launch::async, [&listener, within] {
        Served served {};
        // The deadline counts from the moment the task starts. The empty second argument means
        // there is no check that could stop the wait early.
        served.end = listener.Wait(std::chrono::steady_clock::now() + within, {}, &served.redirect);
        return served;
    });
}

} // namespace

TEST(LoopbackListenerTest, RefusesEverythingButTheCallbackThenTakesItOnceAndCloses)
{
    LoopbackListener listener;
    std::string why;
    ASSERT_TRUE(listener.Bind(0, &why)) << why;
    ASSERT_GT(listener.Port(), 0);
    EXPECT_EQ(listener.RedirectUri(), "http://127.0.0.1:" + std::to_string(listener.Port()) + "/callback");
    auto served = Serve(listener, 10s);

    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    // The junk text needs its explicit length of 14, since its first byte is a NUL that would end
    // a C string at once. The last request is 19 + 9000 = 9019 bytes with no blank line, so 431
    // has to come from the size alone, not from a finished head.
    const Case cases[] = {
        {"junk bytes", std::string("\x00\x01\x02 junk \xff\r\n\r\n", 14), "HTTP/1.1 400 Bad Request"},
        {"another path", "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"the callback without a query", "GET /callback HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"a POST to the callback", "POST /callback?code=c&state=s HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
            "HTTP/1.1 405 Method Not Allowed"},
        {"no HTTP version", "GET /callback?code=c\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"a head beyond 8 KB", "GET /callback?code=" + std::string(9000, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    // One Wait call serves all these requests: a refusal must leave it running, or the next
    // Exchange would find the port closed and get an empty answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = Exchange(listener.Port(), c.request);
        EXPECT_EQ(StatusLine(answer), c.status);
        EXPECT_NE(answer.find("dir=\"rtl\""), std::string::npos) << "the Arabic page";
    }

    // State comes before code to show that the order of parameters is free. Decoding turns %2F
    // into a slash and the plus into a space, giving "s/x" and "abc d".
    const std::string answer
        = Exchange(listener.Port(), "GET /callback?state=s%2Fx&code=abc+d HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_NE(answer.find("تم تسجيل الدخول"), std::string::npos);
    Served result = served.get();
    ASSERT_EQ(result.end, LoopbackListener::End::redirect);
    EXPECT_EQ(result.redirect.query["state"], "s/x");
    EXPECT_EQ(result.redirect.query["code"], "abc d");

    // One redirect only: the listener is gone.
    EXPECT_EQ(Connect(listener.Port()), -1);
}

TEST(LoopbackListenerTest, ASlowClientIsCutOffAndHoldsUpNobody)
{
    LoopbackListener listener;
    std::string why;
    ASSERT_TRUE(listener.Bind(0, &why)) << why;
    auto served = Serve(listener, 15s);
    const int slow = Connect(listener.Port());
    ASSERT_GE(slow, 0);
    // Nine bytes of an unfinished request line keep this connection open and pending while the
    // next client is served.
    send(slow, "GET /call", 9, MSG_NOSIGNAL);

    const auto start = std::chrono::steady_clock::now();
    const std::string answer = Exchange(listener.Port(), "GET /callback?code=c&state=s HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    // Had the listener waited for the slow client first, the answer would have taken at least
    // requestTime.
    EXPECT_LT(std::chrono::steady_clock::now() - start, LoopbackListener::requestTime) << "served beside the slow client";
    // Waiting for the result first means the listener has ended before the slow socket is read
    // below.
    EXPECT_EQ(served.get().end, LoopbackListener::End::redirect);
    // The slow one is closed with the listener, answered nothing.
    char byte;
    EXPECT_LE(recv(slow, &byte, 1, 0), 0);
    close(slow);

    // A slow client alone is dropped once its time is up; the listener waits on.
    LoopbackListener second;
    ASSERT_TRUE(second.Bind(0, &why)) << why;
    auto waiting = Serve(second, 15s);
    const int trickle = Connect(second.Port());
    ASSERT_GE(trickle, 0);
    send(trickle, "GET /callback?co", 16, MSG_NOSIGNAL);
    EXPECT_LE(recv(trickle, &byte, 1, 0), 0) << "closed after its time";
    close(trickle);
    // A normal answer here shows that dropping the trickling client did not end Wait. An error
    // from the provider is a redirect as well, so it ends the wait and is handed on in the query.
    EXPECT_EQ(StatusLine(Exchange(second.Port(), "GET /callback?error=access_denied&state=s HTTP/1.1\r\n\r\n")),
        "HTTP/1.1 200 OK");
    EXPECT_EQ(waiting.get().redirect.query["error"], "access_denied");
}

// Wait gets the expected state as its last argument and chooses the page by it. The return value
// is End::redirect in all four cases, so judging the query remains the caller's work. A repeated
// state is turned down even when both values are right.
TEST(LoopbackListenerTest, TheBrowserHearsOfSuccessOnlyForACodeWithTheRightState)
{
    struct Case {
        const char* query;
        const char* page;
    };
    const Case cases[] = {
        {"code=c&state=expected", "تم تسجيل الدخول"},
        {"code=c&state=forged", "لم يكتمل تسجيل الدخول"},
        {"error=access_denied&state=expected", "لم يكتمل تسجيل الدخول"},
        {"code=c&state=expected&state=expected", "لم يكتمل تسجيل الدخول"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        LoopbackListener listener;
        std::string why;
        ASSERT_TRUE(listener.Bind(0, &why)) << why;
        auto served = std::async(std::launch::async, [&listener] {
            LoopbackListener::Redirect redirect;
            return listener.Wait(std::chrono::steady_clock::now() + 10s, {}, &redirect, "expected");
        });
        const std::string answer = Exchange(listener.Port(), std::string("GET /callback?") + c.query + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(served.get(), LoopbackListener::End::redirect);
        // The two Arabic texts do not contain each other, so a plain search tells the success page
        // from the other one.
        EXPECT_NE(answer.find(c.page), std::string::npos) << answer;
    }
}

TEST(LoopbackListenerTest, EndsAtTheDeadlineOrWhenTold)
{
    LoopbackListener listener;
    std::string why;
    ASSERT_TRUE(listener.Bind(0, &why)) << why;
    LoopbackListener::Redirect redirect;
    EXPECT_EQ(listener.Wait(std::chrono::steady_clock::now() + 200ms, {}, &redirect), LoopbackListener::End::timedOut);
    EXPECT_EQ(Connect(listener.Port()), -1) << "closed";

    // A listener closed by its deadline can be bound again.
    ASSERT_TRUE(listener.Bind(0, &why)) << why;
    int asked = 0;
    // The check returns true for counts 1 and 2 and false at 3, which ends the wait. No client
    // connects, so Wait has to ask repeatedly while idle.
    EXPECT_EQ(listener.Wait(std::chrono::steady_clock::now() + 10s, [&] { return ++asked < 3; }, &redirect),
        LoopbackListener::End::stopped);

    // A fixed port that is taken says so.
    LoopbackListener holder;
    ASSERT_TRUE(holder.Bind(0, &why)) << why;
    LoopbackListener clash;
    EXPECT_FALSE(clash.Bind(holder.Port(), &why));
    EXPECT_NE(why.find(std::to_string(holder.Port())), std::string::npos) << why;
}

TEST(LoopbackListenerTest, QueryDecoding)
{
    struct Case {
        const char* query;
        std::map<std::string, std::string> expected;
        bool duplicated;
    };
    // Broken escapes such as %zz and a cut-off %4 stay as written. A name without an equals sign
    // gets an empty value, and the gap between two ampersands adds no entry. For a repeated name
    // the first value is kept and duplicated is set, which lets a caller refuse the query.
    const Case cases[] = {
        {"code=a%20b&state=x+y", {{"code", "a b"}, {"state", "x y"}}, false},
        {"code=%zz&state=%4", {{"code", "%zz"}, {"state", "%4"}}, false},
        {"flag&&empty=", {{"flag", ""}, {"empty", ""}}, false},
        {"code=1&code=2", {{"code", "1"}}, true},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto parsed = LoopbackListener::ParseQuery(c.query);
        EXPECT_EQ(parsed.query, c.expected);
        EXPECT_EQ(parsed.duplicated, c.duplicated);
    }
}
