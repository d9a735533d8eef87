// Redirects through real servers: the course server's requests stay on their
// origin and never send a body twice; pictures may move to https only.

#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpRequestBuilder.h"
#include "tests/platform/TestHttpServer.h"
#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Counts what reached a server, body included.
struct Visits {
    std::mutex mutex;
    std::vector<std::string> seen; // "METHOD path body"

    // The separator is written even when the body is empty, so a plain GET is recorded with a
    // space at its end, as "GET /landing ".
    void Add(const httplib::Request& request)
    {
        std::lock_guard lock(mutex);
        seen.push_back(request.method + " " + request.path + " " + request.body);
    }
    // Hands over the record and empties it in one locked step, so each case starts from nothing
    // and sees only its own requests.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(seen, {});
    }
};

class CurlRedirectTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("college-redirect-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=college-test"
                                    " -addext subjectAltName=IP:127.0.0.1 -keyout "
            + (folder / "c.key").string() + " -out " + (folder / "c.crt").string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a test certificate";
        // These two servers come first because the redirect handler of the origin asks them for
        // their addresses and port.
        other = std::make_unique<TestHttpServer>([this](httplib::Server& routes) { Endpoints(routes, otherVisits); });
        secure = std::make_unique<TestHttpServer>((folder / "c.crt").string(), (folder / "c.key").string(),
            [this](httplib::Server& routes) { Endpoints(routes, secureVisits); });
        origin = std::make_unique<TestHttpServer>([this](httplib::Server& routes) {
            Endpoints(routes, originVisits);
            // /redirect/STATUS/TARGET/PATH answers STATUS with a Location on TARGET.
            auto redirect = [this](const httplib::Request& request, httplib::Response& response) {
                // The redirect request is recorded as well, body included, which lets the test
                // confirm that it reached the origin before looking at what followed.
                originVisits.Add(request);
                const std::string target = request.matches[2];
                const std::string path = "/" + request.matches[3].str();
                // For /redirect/302/other/landing the groups are 302, other and landing, and the
                // Location is the other server's URL for /landing. The origin gets a bare path. A
                // word that is none of the three, such as relative, falls through to an address
                // without a scheme, which takes over the scheme of the request.
                const std::string location = target == "origin" ? path
                    : target == "other"                         ? other->Url(path)
                    : target == "secure"                        ? secure->Url(path)
                                                                : "//127.0.0.1:" + std::to_string(other->port) + path;
                response.status = std::stoi(request.matches[1]);
                response.set_header("Location", location);
            };
            routes.Get(R"(/redirect/(\d+)/(\w+)/(.*))", redirect);
            routes.Post(R"(/redirect/(\d+)/(\w+)/(.*))", redirect);
        });
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    // The visits are held by reference in the handlers, so they must outlive the server whose
    // routes are set up here.
    static void Endpoints(httplib::Server& routes, Visits& visits)
    {
        auto answer = [&visits](const httplib::Request& request, httplib::Response& response) {
            visits.Add(request);
            response.set_content(R"({"message":"Success"})", "application/json");
        };
        routes.Get("/landing", answer);
        routes.Post("/landing", answer);
    }

    // Each call builds its own client, so no connection or other state is carried from one case to
    // the next.
    std::optional<HttpResponse> Fetch(HttpRequest request)
    {
        CurlHttpOptions options;
        // The secure server's certificate is trusted, so a refused move to https comes from the
        // redirect policy and not from a failed certificate check.
        options.caFile = (folder / "c.crt").string();
        CurlHttpClient client(options);
        bool done = false;
        std::optional<HttpResponse> reply;
        client.Send(std::move(request), [&](const HttpRequest&, const HttpResponse* response) {
            done = true;
            if (response)
                reply = *response;
        });
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (!done && std::chrono::steady_clock::now() < limit) {
            client.WaitForCompletion(50ms);
            client.DeliverCompletions();
        }
        EXPECT_TRUE(done);
        return reply;
    }

    std::filesystem::path folder;
    Visits originVisits, otherVisits, secureVisits;
    // The order matters at both ends: the visits above outlive all three servers, and the origin,
    // declared last, is destroyed first, while the servers its redirects point to still exist.
    std::unique_ptr<TestHttpServer> other, secure, origin;
    CapturedLog log;
};

TEST_F(CurlRedirectTest, RequestsFollowOnlyWhatTheirPolicyAllows)
{
    // Each row names a policy, a redirect and what every server should see after it. 307 and 308
    // keep the method and body, so a POST is refused even on its own origin, whereas 303 turns it
    // into a GET without a body and may be followed. The https policy looks at the target's scheme
    // and so allows a different port.
    const struct Case {
        const char* label;
        RedirectPolicy policy;
        bool post;
        std::string path;
        bool answered;
        std::vector<std::string> originSaw, otherSaw, secureSaw; // after the redirect itself
    } cases[] = {
        {"same origin, relative", RedirectPolicy::sameOrigin, false, "/redirect/302/origin/landing", true,
            {"GET /landing "}, {}, {}},
        {"another port", RedirectPolicy::sameOrigin, false, "/redirect/302/other/landing", false, {}, {}, {}},
        {"another port, scheme-relative", RedirectPolicy::sameOrigin, false, "/redirect/301/relative/landing", false,
            {}, {}, {}},
        {"another scheme", RedirectPolicy::sameOrigin, false, "/redirect/302/secure/landing", false, {}, {}, {}},
        {"login re-posted to another host", RedirectPolicy::sameOrigin, true, "/redirect/307/other/landing", false,
            {}, {}, {}},
        {"login re-posted with 308", RedirectPolicy::sameOrigin, true, "/redirect/308/other/landing", false, {}, {},
            {}},
        {"login re-posted on the same origin", RedirectPolicy::sameOrigin, true, "/redirect/307/origin/landing", false,
            {}, {}, {}},
        {"login answered with see-other", RedirectPolicy::sameOrigin, true, "/redirect/303/origin/landing", true,
            {"GET /landing "}, {}, {}},
        {"picture to https", RedirectPolicy::httpsOnly, false, "/redirect/302/secure/landing", true, {}, {},
            {"GET /landing "}},
        {"picture to plain http", RedirectPolicy::httpsOnly, false, "/redirect/302/other/landing", false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        std::string error;
        WebForm form;
        form.AddField("fbtoken", "secret-identity");
        auto request = c.post ? BuildPost(origin->Url(c.path), {}, form, &error) : BuildGet(origin->Url(c.path), {}, &error);
        ASSERT_TRUE(request) << error;
        // Set after building, so the row's policy applies whatever the builder chose.
        request->redirects = c.policy;
        const auto reply = Fetch(*request);
        EXPECT_EQ(reply.has_value(), c.answered) << c.label;
        auto originSaw = originVisits.Take();
        ASSERT_FALSE(originSaw.empty()) << c.label;
        EXPECT_EQ(originSaw.front().find(c.post ? "POST /redirect/" : "GET /redirect/"), 0u) << c.label;
        // The first entry is the redirect request just checked. What remains is what the client
        // did in response to it, and an empty list means that it did not come back.
        originSaw.erase(originSaw.begin());
        EXPECT_EQ(originSaw, c.originSaw) << c.label;
        // Having no reply is not enough for a refused redirect: the target must not have been
        // contacted at all, since a request that arrived would already have carried its contents
        // there.
        EXPECT_EQ(otherVisits.Take(), c.otherSaw) << c.label;
        EXPECT_EQ(secureVisits.Take(), c.secureSaw) << c.label;
    }
    // Checked once after the loop, as the log gathers the lines of all the cases; each of the
    // three reasons for refusing must have been given at least once.
    EXPECT_TRUE(log.Contains("redirect to another host"));
    EXPECT_TRUE(log.Contains("redirect would send the body again"));
    EXPECT_TRUE(log.Contains("redirect to an address that is not https"));
    // The form value was posted in five of the cases, refused ones among them, and none of the
    // messages may repeat it.
    EXPECT_FALSE(log.Contains("secret-identity"));
}

} // namespace
