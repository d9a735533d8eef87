// The blocking HTTP call shared by the sign-in's worker and the server's identity checks,
// against a real loopback server.

#include "platform/http/BlockingHttp.h"
#include "tests/platform/TestHttpServer.h"

#include <gtest/gtest.h>

namespace {

TEST(BlockingHttp, SendsWhatItIsGivenAndKeepsToItsLimits)
{
    TestHttpServer server([](httplib::Server& s) {
        // Joins the two headers with a bar, so a missing one shows as an empty side: without a
        // bearer the reply is "|application/json".
        s.Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.get_header_value("Authorization") + "|" + request.get_header_value("Accept"),
                "text/plain");
        });
        s.Post("/form", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.get_header_value("Content-Type") + "|" + request.body, "text/plain");
        });
        // Points at a working page, so a client that followed the redirect would show 200 and the
        // echoed headers instead of 302 and an empty body.
        s.Get("/moved", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/echo"); });
        s.Get("/large", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(4096, 'x'), "text/plain");
        });
    });
    ASSERT_TRUE(server.IsValid());
    // Requests hold a pointer to this string, so it must outlive the table of cases.
    const std::string form = "grant_type=authorization_code&code=abc";
    struct Case {
        const char* name;
        BlockingHttpRequest request;
        long status;
        std::string body;
        bool failed;
    };
    // The two cap cases fetch the same 4096-byte reply: a limit of 4096 lets it through and 4095
    // refuses it, so the limit itself is still allowed. A refused reply gives status 0 and no
    // partial body.
    const Case cases[] = {
        {"bearer and accept headers", {.url = server.Url("/echo"), .bearer = "tok"}, 200,
            "Bearer tok|application/json", false},
        {"no bearer, no authorization", {.url = server.Url("/echo")}, 200, "|application/json", false},
        {"form post", {.url = server.Url("/form"), .form = &form}, 200,
            "application/x-www-form-urlencoded|" + form, false},
        // A redirect is handed back, never followed.
        {"redirect not followed", {.url = server.Url("/moved")}, 302, "", false},
        {"reply within the cap", {.url = server.Url("/large"), .maxReplyBytes = 4096}, 200, std::string(4096, 'x'), false},
        {"reply past the cap", {.url = server.Url("/large"), .maxReplyBytes = 4095}, 0, "", true},
        {"other schemes refused", {.url = "file:///etc/hostname"}, 0, "", true},
    };
    for (const auto& c : cases) {
        const BlockingHttpReply reply = PerformBlockingHttp(c.request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        // An error text must be present exactly when the call failed. The 302 therefore counts as
        // a completed call.
        EXPECT_EQ(!reply.error.empty(), c.failed) << c.name << ": " << reply.error;
    }
}

} // namespace
