/*
 * Drives a CurlHttpClient against HTTP and TLS servers inside the test process and checks what
 * both ends saw. A request goes out through Send or SendAfter, the transfer runs off the calling
 * thread, and its completion runs when the test calls DeliverCompletions, which RunUntil does
 * repeatedly in place of a frame loop. Completions can therefore write plain locals without a
 * lock, while state that server handlers touch sits behind a mutex. Several tests hold a server
 * back on a condition variable, so the order of replies is set by the test and not by timing.
 * Completions and handlers capture by reference, so what they capture has to outlive their use.
 */
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpRequestBuilder.h"
#include "platform/image/ImageDecoder.h"
#include "tests/platform/TestHttpServer.h"
#include "tests/platform/image/TestPictures.h"
#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs frames until the condition holds. The limit only keeps a broken client
// from hanging the test run; nothing is asserted about speed.
bool RunUntil(CurlHttpClient& client, const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + 60s;
    // The condition is tested before the first delivery, so one that already holds returns at once
    // without running any completion. It is then evaluated exactly once per pass, which
    // FrameEvents::Run relies on to number the deliveries.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        // The result is ignored on purpose: when nothing finishes within 50 ms, the pass simply
        // delivers nothing and the limit is looked at again.
        client.WaitForCompletion(50ms);
        client.DeliverCompletions();
    }
    return true;
}

// Three states can be told apart: done false is still pending, done true with a response is
// answered, and done true without one is a failed transfer.
struct Outcome {
    bool done = false;
    std::optional<HttpResponse> response;
};

// The returned completion keeps a reference, so the Outcome must stay alive until the completion
// has run or can no longer run. The reply is copied because tests read it after the completion has
// returned.
HttpCompletion Into(Outcome& outcome)
{
    return [&outcome](const HttpRequest&, const HttpResponse* response) {
        outcome.done = true;
        // A null response is how a failed transfer is reported; the optional then stays empty.
        if (response)
            outcome.response = *response;
    };
}

// A URL the builder rejects is recorded as a test failure with the builder's error text. An empty
// request is returned in that case, so the caller needs no check of its own.
HttpRequest Get(const std::string& url, HttpHeaders headers = {})
{
    std::string error;
    auto request = BuildGet(url, std::move(headers), &error);
    EXPECT_TRUE(request) << error;
    return request.value_or(HttpRequest {});
}

HttpRequest Post(const std::string& url, const WebForm& form, HttpHeaders headers = {})
{
    std::string error;
    auto request = BuildPost(url, std::move(headers), form, &error);
    EXPECT_TRUE(request) << error;
    return request.value_or(HttpRequest {});
}

// Sends one request and runs deliveries until it completes. An empty result means the transfer
// failed; running out of time also gives an empty result, but is recorded as a test failure as
// well.
std::optional<HttpResponse> Fetch(CurlHttpClient& client, HttpRequest request)
{
    Outcome outcome;
    client.Send(std::move(request), Into(outcome));
    EXPECT_TRUE(RunUntil(client, [&] { return outcome.done; }));
    return outcome.response;
}

// What the server saw, copied out of its handler threads.
struct Seen {
    // Guards both containers below. Tests that read them directly, and not through Last, have to
    // take it themselves.
    std::mutex mutex;
    std::vector<httplib::Request> requests;
    // The client's port as the server sees it. Requests over one kept connection show the same
    // port, so the size of this set tells how many connections were used.
    std::set<int> remotePorts;

    void Add(const httplib::Request& request)
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        remotePorts.insert(request.remote_port);
    }
    // Hands back a copy, so the caller can inspect it while handlers go on adding. At least one
    // request must have been recorded, since back() on an empty vector is undefined.
    httplib::Request Last()
    {
        std::lock_guard lock(mutex);
        return requests.back();
    }
};

class CurlHttpClientTest : public testing::Test {
protected:
    // The route handlers capture this while the server member is being built. That works for seen
    // because it is declared before server and so already exists.
    CurlHttpClientTest()
        : server([this](httplib::Server& routes) {
            routes.Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
                seen.Add(request);
                response.status = 500; // the status is passed on, not judged
                response.set_header("X-Reply", "yes");
                response.set_content(R"({"message":"Success"})", "application/json");
            });
            routes.Post("/form", [this](const httplib::Request& request, httplib::Response& response) {
                seen.Add(request);
                response.set_content("{}", "application/json");
            });
            // The whole body is known up front, so its length of 4096 goes out in the headers.
            // This is the counterpart of the chunked route, which announces no length.
            routes.Get("/big", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(std::string(4096, 'x'), "text/plain");
            });
            routes.Get("/big-chunked", [](const httplib::Request&, httplib::Response& response) {
                response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                    // The provider is called again with the number of bytes written so far. Eight
                    // pieces of 512 bytes bring offset to 4096, and the ninth call ends the reply.
                    if (offset >= 4096) {
                        sink.done();
                        return true;
                    }
                    const std::string piece(512, 'y');
                    return sink.write(piece.data(), piece.size());
                });
            });
            routes.Get("/redirect-ftp", [](const httplib::Request&, httplib::Response& response) {
                response.set_redirect("ftp://127.0.0.1/file");
            });
            routes.Get("/redirect-file", [](const httplib::Request&, httplib::Response& response) {
                response.set_redirect("file:///etc/passwd");
            });
            routes.Get("/redirect-local", [](const httplib::Request&, httplib::Response& response) {
                response.set_redirect("/echo");
            });
            // Points back at itself, so following it ends only when the client gives up.
            routes.Get("/redirect-loop", [](const httplib::Request&, httplib::Response& response) {
                response.set_redirect("/redirect-loop");
            });
        })
    {
    }

    // Must stay above server: members are destroyed in reverse order, so the handlers' server goes
    // before the record they write to.
    Seen seen;
    TestHttpServer server;
    CapturedLog log;
};

TEST_F(CurlHttpClientTest, GetSendsHeadersAndReturnsStatusBodyAndHeaders)
{
    CurlHttpClient client;
    const auto response = Fetch(client, Get(server.Url("/echo"), { { "Authorization", "Bearer secret-token" }, { "X-Custom", "1" } }));
    ASSERT_TRUE(response);
    // An error status is still an answered request: the response is present and carries the 500,
    // unlike a failed transfer, which delivers none.
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->body, R"({"message":"Success"})");
    // The name is compared exactly, so this also checks that the client hands on header names in
    // the case the server sent.
    const auto header = std::find_if(response->headers.begin(), response->headers.end(), [](const auto& h) { return h.first == "X-Reply"; });
    ASSERT_NE(header, response->headers.end());
    EXPECT_EQ(header->second, "yes");

    const auto request = seen.Last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.get_header_value("Authorization"), "Bearer secret-token");
    EXPECT_EQ(request.get_header_value("X-Custom"), "1");
    EXPECT_EQ(request.get_header_value("User-Agent"), "College/1.0");
    EXPECT_TRUE(request.body.empty());
    // The request has left the count because Fetch returns only after its completion was
    // delivered.
    EXPECT_EQ(client.InFlight(), 0u);
    // Header values such as credentials must not turn up in log lines, even for a request that
    // succeeds.
    EXPECT_FALSE(log.Contains("secret-token"));
}

TEST_F(CurlHttpClientTest, PostedFormsArriveAsTheServerDecodesThem)
{
    const std::string arabic = "\xd8\xad\xd8\xaf\xd8\xab \xd8\xae\xd8\xb7\xd8\xa3";
    // Each value strains the encoding in its own way: characters that separate or escape fields in
    // a url-encoded body, bytes beyond ASCII, an empty value, and a line break that must survive
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> shortFields = {
        { "token", "a b+c&d=e%f" }, { "country", arabic }, { "rfb", "" }, { "did", "line\r\nbreak" },
    };
    // 600 letters plus 13 bytes of UTF-8 make a value of 613 bytes, far longer than the short
    // fields.
    const std::string idToken = std::string(600, 'i') + arabic;
    // Written raw into a part's header, the quote and line break would end the name early and
    // start a second header that names the field "evil". The name has to be escaped to stay one
    // name.
    const std::string forgedName = "x\"\r\nContent-Disposition: form-data; name=\"evil";

    for (const bool multipart : { false, true }) {
        SCOPED_TRACE(multipart ? "multipart" : "url-encoded");
        WebForm form;
        for (const auto& [name, value] : shortFields)
            form.AddField(name, value);
        // The form is never told which encoding to use. The pass that adds these two fields is the
        // one expected to arrive as multipart; the four short fields alone are expected to go
        // url-encoded.
        if (multipart) {
            form.AddField("gtoken", idToken);
            form.AddField(forgedName, std::string("v"));
        }
        CurlHttpClient client;
        // The caller's own Content-Type is deliberately wrong for a form. The one that matches the
        // body has to replace it, not join it, or the server could not decode the fields.
        ASSERT_TRUE(Fetch(client, Post(server.Url("/form"), form, { { "Content-Type", "application/json" } })));
        const auto request = seen.Last();
        EXPECT_EQ(request.get_header_value_count("Content-Type"), 1u);
        if (!multipart) {
            EXPECT_EQ(request.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
            for (const auto& [name, value] : shortFields)
                EXPECT_EQ(request.get_param_value(name), value) << name;
            // The per-field checks above would pass with extra parameters present; comparing the
            // count rules out stray ones, such as a value split at its "&" or "=".
            EXPECT_EQ(request.params.size(), shortFields.size());
            EXPECT_EQ(request.body.find("token="), 0u) << "fields keep their order";
            continue;
        }
        ASSERT_TRUE(request.is_multipart_form_data());
        for (const auto& [name, value] : shortFields) {
            ASSERT_TRUE(request.has_file(name)) << name;
            EXPECT_EQ(request.get_file_value(name).content, value) << name;
        }
        EXPECT_EQ(request.get_file_value("gtoken").content, idToken);
        // Four short fields plus gtoken and the forged name make six parts. Together with the
        // check for "evil" this shows that the forged name did not become a part of its own.
        EXPECT_EQ(request.files.size(), shortFields.size() + 2);
        EXPECT_FALSE(request.has_file("evil"));
    }
}

TEST_F(CurlHttpClientTest, ReusesOneConnectionForRequestsInTurn)
{
    CurlHttpClient client;
    WebForm form;
    form.AddField("did", std::string("1"));
    // GET and POST alternate, so the connection has to be reused across a change of method too.
    // Fetch waits for each reply, so no two requests overlap and one connection is enough.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Fetch(client, Get(server.Url("/echo"))));
        ASSERT_TRUE(Fetch(client, Post(server.Url("/form"), form)));
    }
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.requests.size(), 6u);
    // Six requests from a single client port mean that a single connection carried them all.
    EXPECT_EQ(seen.remotePorts.size(), 1u);
}

TEST_F(CurlHttpClientTest, FailedTransfersDeliverNoReply)
{
    RawSocket refusing(false);
    RawSocket silent(true);
    CurlHttpOptions quick;
    // Ends the case of the silent server after 300 ms. The same limit applies to the other cases,
    // whose replies come from this machine.
    quick.totalTimeoutMs = 300;
    // Below the 4096 bytes that both big routes send, so each of them runs over the cap.
    quick.maxReplyBytes = 1024;
    const struct {
        const char* label;
        std::string url;
    } cases[] = {
        { "connection refused", refusing.Url("/api") },
        { "server never answers", silent.Url("/api") },
        { "reply over the size cap", server.Url("/big") },
        { "chunked reply over the size cap", server.Url("/big-chunked") },
        { "redirect to ftp", server.Url("/redirect-ftp") },
        { "redirect to a file", server.Url("/redirect-file") },
        { "endless redirects", server.Url("/redirect-loop") },
        { "not http at all", "file:///etc/passwd" },
    };
    // One client runs through all the cases, so a failure must also leave it able to take the next
    // request.
    CurlHttpClient client(quick);
    for (const auto& c : cases) {
        Outcome outcome;
        // Filled in by hand and not through Get, so that the file URL reaches the client itself
        // without passing the builder first.
        HttpRequest request;
        request.method = "GET";
        request.url = c.url;
        client.Send(request, Into(outcome));
        // A failure still has to complete: the completion must run, with no response, so that
        // callers are never left waiting.
        ASSERT_TRUE(RunUntil(client, [&] { return outcome.done; })) << c.label;
        EXPECT_FALSE(outcome.response) << c.label;
    }
    EXPECT_TRUE(log.Contains(LogLevel::warning, "failed"));
    EXPECT_TRUE(log.Contains("reply larger than 1024 bytes")) << "the chunked reply is cut off while it streams in";
}

// Log sinks write to the trace, whose clock is the frame's: the worker leaves the
// failure lines to the frame thread, which writes each before running its completion.
TEST_F(CurlHttpClientTest, FailuresAreLoggedOnTheFrameThreadBeforeTheirCompletion)
{
    RawSocket refusing(false);
    // Log lines and the completion go into the same list, so their order can be compared along
    // with the thread each ran on.
    struct Entry {
        std::thread::id thread;
        std::string text;
    };
    // Needed even though one thread is expected: if the worker did write a line, the test should
    // report the wrong thread and not race on the vector.
    std::mutex mutex;
    std::vector<Entry> entries;
    // Replaces the sink for the length of this test and keeps the earlier one so that it can be
    // put back.
    auto previous = SetLogSink([&](LogLevel, std::string_view text) {
        std::lock_guard lock(mutex);
        entries.push_back({ std::this_thread::get_id(), std::string(text) });
    });
    {
        // The inner block destroys the client while this sink is still in place, so a line logged
        // during shutdown would be caught as an extra entry.
        CurlHttpClient client;
        Outcome outcome;
        client.Send(Get(refusing.Url("/api")), [&](const HttpRequest&, const HttpResponse* response) {
            std::lock_guard lock(mutex);
            entries.push_back({ std::this_thread::get_id(), "completion" });
            outcome.done = true;
            EXPECT_EQ(response, nullptr);
        });
        EXPECT_TRUE(RunUntil(client, [&] { return outcome.done; }));
    }
    // Has to happen before mutex and entries go out of scope, since the sink refers to both.
    SetLogSink(std::move(previous));
    std::lock_guard lock(mutex);
    // One failure line and one completion: a failure logged twice would show up here. The ASSERT
    // also protects the two indexed reads that follow.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].text.find("failed"), std::string::npos) << entries[0].text;
    EXPECT_EQ(entries[1].text, "completion");
    for (const Entry& entry : entries)
        EXPECT_EQ(entry.thread, std::this_thread::get_id()) << entry.text;
}

TEST_F(CurlHttpClientTest, FollowsRedirectsWithinHttp)
{
    CurlHttpClient client;
    const auto response = Fetch(client, Get(server.Url("/redirect-local")));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, R"({"message":"Success"})");
    // The 500 comes from the route redirected to, which shows that the redirect's own status was
    // not the one handed on.
    EXPECT_EQ(response->status, 500);
}

TEST_F(CurlHttpClientTest, CompletionsRunOnTheCallingThreadOnlyInsideDeliver)
{
    CurlHttpClient client;
    // True only around the DeliverCompletions call. The completion checks it, so one that ran
    // inside Send or WaitForCompletion would fail the test.
    bool delivering = false;
    int calls = 0;
    std::thread::id ranOn;
    client.Send(Get(server.Url("/echo")), [&](const HttpRequest& request, const HttpResponse* response) {
        ++calls;
        ranOn = std::this_thread::get_id();
        EXPECT_TRUE(delivering);
        EXPECT_TRUE(response);
        EXPECT_EQ(request.url, server.Url("/echo"));
    });
    EXPECT_EQ(client.InFlight(), 1u);
    ASSERT_TRUE(client.WaitForCompletion(60s));
    EXPECT_EQ(calls, 0) << "a finished transfer waits for the frame";
    // A finished but undelivered request still counts as in flight; delivery is what takes it off
    // the count.
    EXPECT_EQ(client.InFlight(), 1u);
    delivering = true;
    client.DeliverCompletions();
    delivering = false;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(client.InFlight(), 0u);
    // A second delivery finds nothing left, so the completion must not run twice.
    client.DeliverCompletions();
    EXPECT_EQ(calls, 1);
}

// A loop sleeping on something else learns of each reply as it becomes ready, from the
// worker, before the frame delivers it; with the wake cleared it hears of none.
TEST_F(CurlHttpClientTest, TheWakeTellsOfEachReadyReplyFromTheWorker)
{
    CurlHttpClient client;
    std::mutex mutex;
    std::condition_variable changed;
    int wakes = 0;
    bool fromFrameThread = false;
    const auto frameThread = std::this_thread::get_id();
    // This runs on a worker thread, so it changes the counters under the mutex and notifies the
    // test, which sleeps on its own condition variable and never calls WaitForCompletion here.
    client.SetCompletionWake([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        // Accumulated with |= so that one wrong wake is remembered even if a later one comes from
        // the right thread.
        fromFrameThread |= std::this_thread::get_id() == frameThread;
        changed.notify_all();
    });
    Outcome first, second;
    client.Send(Get(server.Url("/echo")), Into(first));
    client.Send(Get(server.Url("/echo")), Into(second));
    {
        std::unique_lock lock(mutex);
        // The wait gives up the mutex while it sleeps, which lets the wake take it. Two requests
        // are out, so two wakes are due.
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return wakes == 2; }));
    }
    // The flags can be read without a lock because completions write them on this same thread,
    // during delivery.
    EXPECT_FALSE(first.done || second.done) << "told before the frame delivers";
    EXPECT_FALSE(fromFrameThread);
    client.DeliverCompletions();
    EXPECT_TRUE(first.done && second.done);

    // An empty function removes the wake. The third request still completes through RunUntil, and
    // the count below must stay at two.
    client.SetCompletionWake({});
    Outcome third;
    client.Send(Get(server.Url("/echo")), Into(third));
    ASSERT_TRUE(RunUntil(client, [&] { return third.done; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(wakes, 2);
}

// A server whose /hold requests wait until the test lets them go.
class HeldServer {
public:
    // The handlers use the mutex, the condition variable and both flags, which are declared before
    // server and so exist before the first request can arrive.
    HeldServer()
        : server([this](httplib::Server& routes) {
            routes.Get("/hold", [this](const httplib::Request&, httplib::Response& response) {
                std::unique_lock lock(mutex);
                ++entered;
                changed.notify_all();
                // Waiting releases the mutex, so several /hold requests can be inside at once and
                // Release can get in. After 30 s the reply goes out anyway, which keeps a failed
                // test from blocking a server thread for good.
                changed.wait_for(lock, 30s, [&] { return released; });
                response.set_content("held", "text/plain");
            });
            routes.Get("/quick", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("quick", "text/plain");
            });
        })
    {
    }
    // The destructor body runs before the members are destroyed, so a handler still waiting is let
    // go while the server, mutex and condition variable exist.
    ~HeldServer() { Release(); }

    // The count only grows, so it covers requests that arrived before the call. It returns quietly
    // after 60 s, leaving the failure to the test's later checks.
    void WaitEntered(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [&] { return entered >= count; });
    }
    // Lasts for the life of the object: released is never set back, so a /hold request that
    // arrives later is answered at once.
    void Release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool released = false;
    TestHttpServer server;
};

TEST(CurlHttpClientOrder, CompletionsFollowArrivalNotSending)
{
    HeldServer held;
    CurlHttpClient client;
    std::vector<std::string> order;
    auto record = [&](const HttpRequest&, const HttpResponse* response) { order.push_back(response ? response->body : "none"); };
    client.Send(Get(held.server.Url("/hold")), record);
    // Makes sure the first request has reached the server before the second is sent; otherwise the
    // order of sending would not be certain.
    held.WaitEntered(1);
    client.Send(Get(held.server.Url("/quick")), record);
    // The second request has to finish while the first is still held, so it cannot be queued
    // behind it.
    ASSERT_TRUE(RunUntil(client, [&] { return order.size() == 1; }));
    held.Release();
    ASSERT_TRUE(RunUntil(client, [&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string> { "quick", "held" }));
}

// Hosts are served by workers of their own (more hosts than workers share them): a reply
// one host holds back holds up no other host's, every reply comes, in the order they
// came, and each host's next request goes over the connection its first one opened.
TEST(CurlHttpClientOrder, ManyHostsAreServedSideBySide)
{
    HeldServer held;
    std::mutex mutex;
    // Client ports seen by each host, keyed by the host's index in hosts. Handlers of seven
    // servers write to it, hence the shared mutex.
    std::map<int, std::set<int>> portsByHost;
    std::vector<std::unique_ptr<TestHttpServer>> hosts;
    for (int h = 0; h < 7; ++h)
        hosts.push_back(std::make_unique<TestHttpServer>([&, h](httplib::Server& routes) {
            // h is captured by value because the handler runs long after the loop variable has
            // gone; the other captures are references to locals that outlive the servers.
            routes.Get("/who", [&, h](const httplib::Request& request, httplib::Response& response) {
                std::lock_guard lock(mutex);
                portsByHost[h].insert(request.remote_port);
                response.set_content(std::to_string(h), "text/plain");
            });
        }));
    CurlHttpClient client;
    std::vector<std::string> order;
    auto record = [&](const HttpRequest&, const HttpResponse* response) { order.push_back(response ? response->body : "none"); };
    client.Send(Get(held.server.Url("/hold")), record);
    held.WaitEntered(1);
    for (int round = 0; round < 2; ++round) {
        // The held request has not answered yet, so order holds only replies from the rounds: 0
        // before the first and 7 before the second.
        const std::size_t before = order.size();
        for (auto& host : hosts)
            client.Send(Get(host->Url("/who")), record);
        ASSERT_TRUE(RunUntil(client, [&] { return order.size() == before + hosts.size(); }));
    }
    // Replies within a round may come in any order, so they are counted and not compared in
    // sequence. Each host must have answered once per round.
    std::multiset<std::string> answered(order.begin(), order.end());
    for (int h = 0; h < 7; ++h)
        EXPECT_EQ(answered.count(std::to_string(h)), 2u) << h;
    held.Release();
    // Two rounds of seven hosts make 14 replies, and the held one makes 15.
    ASSERT_TRUE(RunUntil(client, [&] { return order.size() == 15; }));
    EXPECT_EQ(order.back(), "held");
    std::lock_guard lock(mutex);
    for (const auto& [host, ports] : portsByHost)
        EXPECT_EQ(ports.size(), 1u) << "connections opened to host " << host;
}

// Bursts of requests to one host share a few kept connections: at most the cap open
// side by side, and the ones a burst opened serve later requests, one at a time or in
// the next burst.
TEST(CurlHttpClientPool, BurstsShareAFewKeptConnectionsPerHost)
{
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int holdUntil = 0; // replies wait until this many requests have reached the server
    std::set<int> ports;
    TestHttpServer server([&](httplib::Server& routes) {
        routes.Get("/pool", [&](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex);
            ports.insert(request.remote_port);
            ++entered;
            changed.notify_all();
            // Once enough requests are in, later ones pass straight through, because entered never
            // goes down. In the first burst the limit is 6: requests one to six wait for each
            // other, and seven to twelve are answered at once.
            changed.wait_for(lock, 10s, [&] { return entered >= holdUntil; });
            response.set_content("ok", "text/plain");
        });
    });
    CurlHttpOptions options;
    // The numbers below are built on a cap of six, so a changed default stops the test here with a
    // clear cause.
    ASSERT_EQ(options.maxConnectionsPerHost, 6);
    CurlHttpClient client(options);
    // `count` requests sent together; with `together`, none is answered before that
    // many are in the server at once.
    auto send = [&](int count, int together) {
        {
            std::lock_guard lock(mutex);
            // Counted from the requests already seen, since entered runs on across bursts. After
            // 12 and then 4 single requests it is 16, so the last burst waits for 22. It is set
            // before sending so that the first handler already sees it.
            holdUntil = entered + together;
        }
        int done = 0;
        for (int i = 0; i < count; ++i)
            client.Send(Get(server.Url("/pool")), [&](const HttpRequest&, const HttpResponse* response) {
                EXPECT_TRUE(response);
                ++done;
            });
        return RunUntil(client, [&] { return done == count; });
    };
    ASSERT_TRUE(send(12, 6));
    // Single requests sent in turn, each waiting for no other, have to use connections left by the
    // burst and not open new ones.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(send(1, 1));
    ASSERT_TRUE(send(12, 6));
    std::lock_guard lock(mutex);
    // 12 + 4 + 12 requests, each reaching the server exactly once.
    EXPECT_EQ(entered, 28);
    // Each burst needed six connections at once, so exactly six ports means both that the cap was
    // not passed and that the second burst opened none of its own.
    EXPECT_EQ(ports.size(), 6u) << "connections opened to the host";
}

TEST(CurlHttpClientCancel, CancelledCompletionsNeverRun)
{
    HeldServer held;
    CurlHttpClient client;
    int cancelledCalls = 0;
    // Cancelled while the server is still working on it.
    auto inFlight = client.Send(Get(held.server.Url("/hold")), [&](const HttpRequest&, const HttpResponse*) { ++cancelledCalls; });
    held.WaitEntered(1);
    inFlight->Cancel();
    // Cancelling takes the request off the count at once, without a delivery in between and while
    // the server still holds it.
    EXPECT_EQ(client.InFlight(), 0u);
    held.Release();

    // Cancelled after the reply came in but before the frame delivered it.
    auto arrived = client.Send(Get(held.server.Url("/quick")), [&](const HttpRequest&, const HttpResponse*) { ++cancelledCalls; });
    // Waits for the reply without delivering it, which puts the request in the state between
    // arrival and completion.
    ASSERT_TRUE(client.WaitForCompletion(60s));
    arrived->Cancel();
    // Cancelling twice must do no more than cancelling once.
    arrived->Cancel();

    Outcome later;
    // A further request makes RunUntil deliver again, which gives a completion that was wrongly
    // kept the chance to run and be counted.
    client.Send(Get(held.server.Url("/quick")), Into(later));
    ASSERT_TRUE(RunUntil(client, [&] { return later.done; }));
    EXPECT_TRUE(later.response);
    EXPECT_EQ(cancelledCalls, 0);
    inFlight->Cancel(); // after everything: harmless
}

TEST(CurlHttpClientCancel, DroppingTheHandleDoesNotCancel)
{
    HeldServer held;
    CurlHttpClient client;
    Outcome outcome;
    // Drops the returned handle at once. The client has to keep what the transfer needs by itself,
    // and the completion still runs.
    client.Send(Get(held.server.Url("/quick")), Into(outcome)).reset();
    ASSERT_TRUE(RunUntil(client, [&] { return outcome.done; }));
    EXPECT_TRUE(outcome.response);
}

TEST(CurlHttpClientLifetime, DestroyingWithRequestsInFlightNeitherHangsNorRuns)
{
    HeldServer held;
    RawSocket silent(true);
    int calls = 0;
    // Declared outside the block so that it outlives the client.
    std::shared_ptr<HttpRequestHandle> handle;
    auto count = [&](const HttpRequest&, const HttpResponse*) { ++calls; };
    {
        CurlHttpClient client; // default time-outs: far longer than this test
        handle = client.Send(Get(held.server.Url("/hold")), count);
        client.Send(Get(silent.Url("/never")), count);
        // Ensures that at least one transfer is truly under way, held at the server, when the
        // client is destroyed.
        held.WaitEntered(1);
        // One more that the worker may not even have picked up yet.
        client.Send(Get(silent.Url("/never")), count);
    }
    EXPECT_EQ(calls, 0);
    // The handle is used after its client is gone, so cancelling must not depend on the client
    // still existing.
    handle->Cancel();
    held.Release();

    // And one destroyed at once, before its worker ran at all.
    {
        CurlHttpClient client;
        client.Send(Get(silent.Url("/never")), count);
    }
    EXPECT_EQ(calls, 0);
}

TEST(CurlHttpClientLifetime, ACompletionMaySendTheNextRequest)
{
    HeldServer held;
    CurlHttpClient client;
    std::vector<std::string> bodies;
    client.Send(Get(held.server.Url("/quick")), [&](const HttpRequest&, const HttpResponse* response) {
        bodies.push_back(response ? response->body : "none");
        // Sent from inside DeliverCompletions, so delivery has to allow its own bookkeeping to
        // change while a completion runs. The inner completion refers to bodies and not to the
        // outer one's response.
        client.Send(Get(held.server.Url("/quick")), [&](const HttpRequest&, const HttpResponse* second) {
            bodies.push_back(second ? second->body : "none");
        });
    });
    ASSERT_TRUE(RunUntil(client, [&] { return bodies.size() == 2; }));
    EXPECT_EQ(bodies, (std::vector<std::string> { "quick", "quick" }));
}

// What servers saw, in the order they saw it, across servers: "hold in" when a held
// request arrives, "hold out" just before its reply leaves, the path of any other.
class ChainLog {
public:
    void Add(std::string event)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        changed.notify_all();
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    // Looks through the whole log, so an event recorded before the call counts too. After 60 s it
    // returns without reporting anything, and the later checks have to catch it.
    void WaitFor(const std::string& event)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    // Covers both events and released. The routes take it directly and wait on the same condition
    // variable as WaitFor, which is why changes are announced with notify_all.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    bool released = false;
};

// The routes keep a reference, so the log must outlive the servers that use them. Giving the same
// log to two servers yields one order of events across both.
TestHttpServer::Routes ChainRoutes(ChainLog& log)
{
    return [&log](httplib::Server& routes) {
        routes.Get("/hold", [&log](const httplib::Request&, httplib::Response& response) {
            log.Add("hold in");
            {
                // Add takes this same mutex, so the lock has to end with its block; still holding
                // it at the next Add would make the thread wait for itself.
                std::unique_lock lock(log.mutex);
                log.changed.wait_for(lock, 30s, [&] { return log.released; });
            }
            // Logged before the reply leaves, so a request the client sends on receiving that
            // reply is always recorded after it.
            log.Add("hold out");
            response.set_content("held", "text/plain");
        });
        // The group captures the path without its slash, and that text is both the logged event
        // and the body. A request for /next7 logs "next7" and is answered "next7".
        routes.Get(R"(/(next\d*))", [&log](const httplib::Request& request, httplib::Response& response) {
            log.Add(request.matches[1]);
            response.set_content(request.matches[1], "text/plain");
        });
    };
}

// Frame-side events, each with the number of the delivery it ran in.
struct FrameEvents {
    // Goes up by one before each delivery in Run, so two events with the same number ran in the
    // same DeliverCompletions call.
    int delivery = 0;
    std::vector<std::pair<std::string, int>> events;

    // Records the name followed by the body or "failed", so "done next7 next7" is the request
    // named next7 answered with that body. The completion refers to this object, which must stay
    // in place until it has run.
    HttpCompletion Done(std::string name)
    {
        return [this, name](const HttpRequest&, const HttpResponse* response) {
            events.emplace_back("done " + name + (response ? " " + response->body : " failed"), delivery);
        };
    }
    HttpStarted Started(std::string name)
    {
        return [this, name](const HttpRequest& request) {
            // Checks that the notice is given the request it was registered for, and not the one
            // before it in the chain.
            EXPECT_NE(request.url.find(name), std::string::npos) << request.url;
            events.emplace_back("started " + name, delivery);
        };
    }
    // The count is the total since the object was made, not the number of new events, so a second
    // call has to include the earlier ones. The number of deliveries carries over as well.
    bool Run(CurlHttpClient& client, std::size_t count)
    {
        return RunUntil(client, [&] {
            ++delivery;
            return events.size() >= count;
        });
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& [name, at] : events)
            names.push_back(name);
        return names;
    }
};

TEST(CurlHttpClientChain, AWaitingRequestGoesOutWhenTheOneBeforeEndsAndIsNoticedRightAfterIt)
{
    for (const bool otherHost : { false, true }) {
        SCOPED_TRACE(otherHost ? "on another host" : "on the same host");
        ChainLog seen;
        // Both servers write to the same log, which makes the order of events comparable when the
        // second request goes to the other one.
        TestHttpServer first(ChainRoutes(seen)), second(ChainRoutes(seen));
        TestHttpServer& nextHost = otherHost ? second : first;
        CurlHttpClient client;
        FrameEvents frame;
        auto held = client.Send(Get(first.Url("/hold")), frame.Done("hold"));
        // The held request is at the server before the next is queued, so the chain starts with a
        // transfer that is really under way.
        seen.WaitFor("hold in");
        auto next = client.SendAfter(*held, Get(nextHost.Url("/next")), frame.Done("next"), frame.Started("next"));
        ASSERT_NE(next, nullptr);
        // A request that is still waiting for its turn already counts as in flight.
        EXPECT_EQ(client.InFlight(), 2u);
        // Time enough for a client that sent it at once to be caught at it.
        std::this_thread::sleep_for(100ms);
        client.DeliverCompletions();
        EXPECT_TRUE(frame.events.empty());
        seen.Release();

        // Three events are due: the first completion, the notice that the next was started, and
        // the next one's completion.
        ASSERT_TRUE(frame.Run(client, 3));
        // "next" comes after "hold out", so the waiting request did not reach its server until the
        // held reply was on its way.
        EXPECT_EQ(seen.Events(), (std::vector<std::string> { "hold in", "hold out", "next" }));
        EXPECT_EQ(frame.Names(), (std::vector<std::string> { "done hold held", "started next", "done next next" }));
        // Told in the same delivery: no frame passed between the two.
        EXPECT_EQ(frame.events[0].second, frame.events[1].second);
        EXPECT_EQ(client.InFlight(), 0u);
    }
}

TEST(CurlHttpClientChain, ACancelledWaitingRequestNeverGoesOutAndCancellingTheOneBeforeLetsTheOthersGo)
{
    ChainLog seen;
    TestHttpServer server(ChainRoutes(seen));
    CurlHttpClient client;
    FrameEvents frame;
    auto held = client.Send(Get(server.Url("/hold")), frame.Done("hold"));
    seen.WaitFor("hold in");
    // Two requests wait for the same one, so the client has to keep more than one follower and be
    // able to drop either without losing the other.
    auto dropped = client.SendAfter(*held, Get(server.Url("/next1")), frame.Done("next1"), frame.Started("next1"));
    auto kept = client.SendAfter(*held, Get(server.Url("/next2")), frame.Done("next2"), frame.Started("next2"));
    dropped->Cancel();
    // Three were sent and one was cancelled while waiting, which leaves the held one and next2.
    EXPECT_EQ(client.InFlight(), 2u);
    held->Cancel();

    // The server has not released /hold yet, so next2 can only have been let go by the
    // cancellation. Two events suffice, because the cancelled request reports no completion.
    ASSERT_TRUE(frame.Run(client, 2));
    EXPECT_EQ(frame.Names(), (std::vector<std::string> { "started next2", "done next2 next2" }));
    seen.Release();
    // A request of its own after everything, so the server has seen all it ever will.
    Outcome last;
    client.Send(Get(server.Url("/next3")), Into(last));
    ASSERT_TRUE(RunUntil(client, [&] { return last.done; }));
    const auto events = seen.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "next1"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "next2"), 1);
    EXPECT_EQ(frame.events.size(), 2u) << "the cancelled completions never ran";
}

TEST(CurlHttpClientChain, AfterARequestThatIsNoLongerOutTheNextGoesAtOnce)
{
    ChainLog seen;
    TestHttpServer server(ChainRoutes(seen));
    RawSocket refused(false);
    struct Case {
        const char* name;
        std::string previousUrl;
        bool deliverFirst; // the previous one's completion ran before the next is sent
        bool waitFinished; // the previous one ended on the worker before the next is sent
    };
    const Case cases[] = {
        { "answered and delivered", server.Url("/next"), true, true },
        { "failed, not yet delivered", refused.Url("/x"), false, true },
        { "failed and delivered", refused.Url("/x"), true, true },
        { "failing while the next is sent", refused.Url("/x"), false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurlHttpClient client;
        FrameEvents frame;
        auto previous = client.Send(Get(c.previousUrl), frame.Done("previous"));
        if (c.deliverFirst) {
            ASSERT_TRUE(frame.Run(client, 1));
        } else if (c.waitFinished) {
            // Waits for the transfer to end but does not deliver it, so its completion is still
            // due when the next request is sent.
            ASSERT_TRUE(client.WaitForCompletion(60s));
        }
        // One event if the previous completion was delivered, none if it was not.
        const std::size_t before = frame.events.size();
        client.SendAfter(*previous, Get(server.Url("/next7")), frame.Done("next7"), frame.Started("next7"));
        // In the last case the previous request may still be running at this point, so when the
        // notice comes is not fixed and is not checked.
        if (c.waitFinished) {
            EXPECT_EQ(frame.events.size(), before + 1) << "started at once";
        }
        // The same three events in every case: the previous completion, the start notice and the
        // next completion. With an undelivered failure the start notice comes first, so their
        // order is not compared as a whole.
        ASSERT_TRUE(frame.Run(client, 3));
        auto names = frame.Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "started next7"), 1);
        EXPECT_EQ(names.back(), "done next7 next7");
        // The previous request ends as "failed" or as "next" depending on the case, and it must be
        // reported exactly once, so the two counts add up to one.
        EXPECT_EQ(std::count(names.begin(), names.end(), "done previous failed") + std::count(names.begin(), names.end(), "done previous next"), 1);
    }
}

// gzip of `text`, as a server that compresses its replies sends it.
std::string Gzip(const std::string& text)
{
    // Zeroed members leave the allocator pointers null, which makes zlib use its own allocation
    // functions.
    z_stream stream {};
    // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer in place of
    // its own format.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives an upper limit for the compressed size, so a single call with Z_FINISH
    // can write everything without a loop.
    std::string out(deflateBound(&stream, text.size()), '\0');
    // zlib takes a non-const pointer here but only reads the input, so the cast does not lead to a
    // write.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from the upper limit down to the bytes really written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Replies may come compressed; the body handed on is decoded, and the size limit is
// the decoded body's.
TEST(CurlHttpClientCompression, AsksForCompressionDecodesAndLimitsTheDecodedSize)
{
    std::string text;
    // Builds a little over 200 KB of repeating JSON with text beyond ASCII: it compresses well and
    // stays under the 1 MB limit set below.
    for (int i = 0; text.size() < 200 * 1024; ++i)
        text += R"({"id":")" + std::to_string(i) + R"(","name":"دورة"},)";
    const std::string packed = Gzip(text);
    const std::string bomb = Gzip(std::string(8 * 1024 * 1024, '\0')); // some 8 KB on the wire
    // Far below the limit of 1 MB, so a refusal of this reply can come only from its decoded size
    // of 8 MB.
    ASSERT_LT(bomb.size(), 64u * 1024);
    std::mutex seenMutex;
    std::string acceptEncoding;
    TestHttpServer server([&](httplib::Server& routes) {
        auto gzipped = [](const std::string& body) {
            // Keeps a reference to the body. packed and bomb are declared before the server, so
            // they outlive its handlers.
            return [&body](const httplib::Request&, httplib::Response& r) {
                r.set_header("Content-Encoding", "gzip");
                r.set_content(body, "application/octet-stream");
            };
        };
        routes.Get("/packed", [&, reply = gzipped(packed)](const httplib::Request& q, httplib::Response& r) {
            {
                std::lock_guard lock(seenMutex);
                acceptEncoding = q.get_header_value("Accept-Encoding");
            }
            reply(q, r);
        });
        routes.Get("/bomb", gzipped(bomb));
    });
    CapturedLog log;
    CurlHttpOptions options;
    options.maxReplyBytes = 1024 * 1024;
    CurlHttpClient client(options);

    const auto response = Fetch(client, Get(server.Url("/packed")));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, text);
    // wireBytes counts what came over the connection, the compressed size, while body holds the
    // decoded text.
    EXPECT_EQ(response->wireBytes, packed.size());
    // Confirms that the reply really came compressed, at less than a quarter of its decoded size.
    EXPECT_LT(response->wireBytes * 4, response->body.size());
    const std::string asked = [&] {
        std::lock_guard lock(seenMutex);
        return acceptEncoding;
    }();
    EXPECT_NE(asked.find("gzip"), std::string::npos) << asked;
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    // Which further encodings libcurl can decode depends on how it was built, so these are
    // expected only where it reports them.
    if (curl->features & CURL_VERSION_BROTLI) {
        EXPECT_NE(asked.find("br"), std::string::npos) << asked;
    }
    if (curl->features & CURL_VERSION_ZSTD) {
        EXPECT_NE(asked.find("zstd"), std::string::npos) << asked;
    }

    // A small reply that inflates past the limit is refused, as a large one is.
    EXPECT_FALSE(Fetch(client, Get(server.Url("/bomb"))));
    // 1048576 is the limit of 1024 * 1024 set above, so the refusal is put down to size and not to
    // a decoding error.
    EXPECT_TRUE(log.Contains("larger than 1048576 bytes"));
    // The client goes on serving requests.
    const auto after = Fetch(client, Get(server.Url("/packed")));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body.size(), text.size());
}

// A self-signed certificate made for the test; the client must refuse it
// unless told to trust it, and must check that it names the host.
class CurlHttpClientTls : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time out of each other's folders.
        folder = std::filesystem::temp_directory_path() / ("college-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // One certificate names the address the tests connect to, the other a host that does not
        // match it. Without a working openssl command the tests are skipped and not failed.
        if (!MakeCertificate("ip", "subjectAltName=IP:127.0.0.1") || !MakeCertificate("name", "subjectAltName=DNS:other.invalid"))
            GTEST_SKIP() << "openssl could not make a test certificate";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    bool MakeCertificate(const std::string& name, const std::string& extension)
    {
        // Self-signed, with the key left unencrypted so that the server can load it without a
        // passphrase. The tool's output is discarded; its exit status decides the result.
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=college-test"
                                    " -addext " + extension + " -keyout " + Path(name + ".key") + " -out " + Path(name + ".crt") + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string Path(const std::string& file) const { return (folder / file).string(); }

    static void Routes(httplib::Server& routes)
    {
        routes.Get("/secure", [](const httplib::Request&, httplib::Response& response) { response.set_content("secure", "text/plain"); });
    }

    std::filesystem::path folder;
    CapturedLog log;
};

TEST_F(CurlHttpClientTls, VerifiesTheServer)
{
    TestHttpServer matching(Path("ip.crt"), Path("ip.key"), Routes);
    TestHttpServer misnamed(Path("name.crt"), Path("name.key"), Routes);
    ASSERT_TRUE(matching.IsValid());
    ASSERT_TRUE(misnamed.IsValid());
    // The first two cases differ only in the CA file, so trust alone decides between them. In the
    // third the issuer is trusted, and only the host name can lead to the refusal.
    const struct {
        const char* label;
        std::string url;
        std::string caFile;
        bool answered;
    } cases[] = {
        { "unknown issuer", matching.Url("/secure"), "", false },
        { "trusted through the CA file", matching.Url("/secure"), Path("ip.crt"), true },
        { "trusted but for another host", misnamed.Url("/secure"), Path("name.crt"), false },
    };
    for (const auto& c : cases) {
        CurlHttpOptions options;
        options.caFile = c.caFile;
        // A new client for each case, so that no connection accepted under other options can be
        // reused.
        CurlHttpClient client(options);
        const auto response = Fetch(client, Get(c.url));
        EXPECT_EQ(response.has_value(), c.answered) << c.label;
        if (response) {
            EXPECT_EQ(response->body, "secure");
        }
    }
}

// Requests sent together to a TLS host the client has not reached yet go over one
// connection (one handshake), all answered; once it is reached, a burst still runs side
// by side. A host that cannot be reached fails every waiting request instead of holding it.
TEST_F(CurlHttpClientTls, RequestsToANewTlsHostShareItsFirstHandshake)
{
    std::mutex mutex;
    std::set<int> ports;
    std::condition_variable arrived;
    int waitingInBurst = 0;
    TestHttpServer server(Path("ip.crt"), Path("ip.key"), [&](httplib::Server& routes) {
        routes.Get("/secure", [&](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            ports.insert(request.remote_port);
            response.set_content("secure", "text/plain");
        });
        // Answers only once two are in: passes only when the burst runs side by side.
        routes.Get("/together", [&](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            ++waitingInBurst;
            arrived.notify_all();
            // If the client sent the two in turn, the first would wait out its 10 s and be
            // answered "alone", which the check on the bodies catches.
            const bool both = arrived.wait_for(lock, 10s, [&] { return waitingInBurst >= 2; });
            response.set_content(both ? "together" : "alone", "text/plain");
        });
    });
    ASSERT_TRUE(server.IsValid());
    CurlHttpOptions options;
    options.caFile = Path("ip.crt");
    CurlHttpClient client(options);

    Outcome first, second, third;
    // Sent back to back without a delivery, so the later two are queued while the host is still
    // new to the client.
    client.Send(Get(server.Url("/secure")), Into(first));
    client.Send(Get(server.Url("/secure")), Into(second));
    client.Send(Get(server.Url("/secure")), Into(third));
    ASSERT_TRUE(RunUntil(client, [&] { return first.done && second.done && third.done; }));
    for (const Outcome* outcome : { &first, &second, &third }) {
        ASSERT_TRUE(outcome->response);
        EXPECT_EQ(outcome->response->body, "secure");
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(ports.size(), 1u);
    }

    Outcome a, b;
    // The same server has answered by now, so these two are allowed connections of their own. The
    // route needs both inside at once to answer "together".
    client.Send(Get(server.Url("/together")), Into(a));
    client.Send(Get(server.Url("/together")), Into(b));
    ASSERT_TRUE(RunUntil(client, [&] { return a.done && b.done; }));
    ASSERT_TRUE(a.response && b.response);
    EXPECT_EQ(a.response->body, "together");
    EXPECT_EQ(b.response->body, "together");

    // Nothing listens on the refusing port: every request fails, none is left waiting.
    RawSocket refusing(false);
    Outcome x, y;
    // An https URL, so the second request may be waiting for the first one's handshake. When that
    // never succeeds, both have to fail.
    client.Send(Get("https://127.0.0.1:" + std::to_string(refusing.port) + "/secure"), Into(x));
    client.Send(Get("https://127.0.0.1:" + std::to_string(refusing.port) + "/secure"), Into(y));
    ASSERT_TRUE(RunUntil(client, [&] { return x.done && y.done; }));
    EXPECT_FALSE(x.response);
    EXPECT_FALSE(y.response);
    EXPECT_EQ(client.InFlight(), 0u);
}

} // namespace
