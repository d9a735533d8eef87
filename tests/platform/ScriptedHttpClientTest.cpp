#include "platform/http/HttpRequestBuilder.h"
#include "tests/support/ScriptedHttpClient.h"

#include <gtest/gtest.h>

namespace {

HttpRequest Get(const std::string& url)
{
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    return request;
}

// The fake stands in for the real client in every manager test, so it must
// keep the same delivery rules.
TEST(ScriptedHttpClient, DeliversAnswersAtTheNextDeliveryInAnswerOrder)
{
    ScriptedHttpClient http;
    std::vector<std::string> log;
    // A null response means that the request failed without an answer, which is written as none.
    auto record = [&](const HttpRequest& request, const HttpResponse* response) {
        log.push_back(request.url + " " + (response ? std::to_string(response->status) + " " + response->body : "none"));
    };
    http.Send(Get("https://x/api/college/topics"), record);
    http.Send(Get("https://x/api/profile"), record);
    http.Send(Get("https://x/api/college/sharttext"), record);
    EXPECT_EQ(http.InFlight(), 3u);

    EXPECT_TRUE(http.Respond("/api/profile", 200, "{}"));
    EXPECT_TRUE(http.Fail("sharttext"));
    // The explicit type selects the overload that takes a position, since a plain 0 could also
    // convert to a null pointer. Position 0 is the topics request, sent first but answered last.
    EXPECT_TRUE(http.Respond(std::size_t(0), 500, "oops"));
    EXPECT_FALSE(http.Respond("/api/profile", 200, "{}")) << "already answered";
    EXPECT_FALSE(http.Respond("/nothing", 200, "{}"));
    EXPECT_TRUE(log.empty()) << "answers wait for the frame";

    http.DeliverCompletions();
    EXPECT_EQ(log, (std::vector<std::string> { "https://x/api/profile 200 {}", "https://x/api/college/sharttext none", "https://x/api/college/topics 500 oops" }));
    EXPECT_EQ(http.InFlight(), 0u);
    // Each answer is delivered once, so a second delivery adds nothing.
    http.DeliverCompletions();
    EXPECT_EQ(log.size(), 3u);
}

// Requests sent after another: held while it is out, sent the moment it is answered or
// cancelled (before any delivery), noticed right after its answer; never sent once cancelled.
TEST(ScriptedHttpClient, RequestsSentAfterAnotherWaitForItAsTheRealClientsDo)
{
    ScriptedHttpClient http;
    std::vector<std::string> log;
    auto record = [&](const HttpRequest& request, const HttpResponse* response) {
        log.push_back(request.url + (response ? " " + response->body : " none"));
    };
    auto started = [&](const HttpRequest& request) { log.push_back("out " + request.url); };
    auto first = http.Send(Get("https://x/1"), record);
    auto second = http.SendAfter(*first, Get("https://x/2"), record, started);
    auto dropped = http.SendAfter(*first, Get("https://x/dropped"), record, started);
    dropped->Cancel();
    EXPECT_EQ(http.Count(), 1u);
    EXPECT_EQ(http.Held(), 1u);
    EXPECT_EQ(http.InFlight(), 2u);

    ASSERT_TRUE(http.Respond("https://x/1", 200, "one"));
    EXPECT_EQ(http.Count(), 2u);
    EXPECT_EQ(http.Last().url, "https://x/2");
    auto third = http.SendAfter(*second, Get("https://x/3"), record, started);
    second->Cancel();
    EXPECT_EQ(http.Last().url, "https://x/3");
    ASSERT_TRUE(http.Respond("https://x/3", 200, "three"));
    // After one no longer out: at once, noticed at once.
    http.SendAfter(*third, Get("https://x/4"), record, started);
    EXPECT_EQ(log, (std::vector<std::string> { "out https://x/4" }));

    http.DeliverCompletions();
    EXPECT_EQ(log, (std::vector<std::string> { "out https://x/4", "https://x/1 one", "out https://x/3", "https://x/3 three" }));
    EXPECT_EQ(http.Count("dropped"), 0u);
    EXPECT_EQ(http.Held(), 0u);
}

TEST(ScriptedHttpClient, CancelledRequestsAreNeverDelivered)
{
    ScriptedHttpClient http;
    int calls = 0;
    auto count = [&](const HttpRequest&, const HttpResponse*) { ++calls; };
    auto before = http.Send(Get("https://x/a"), count);
    auto after = http.Send(Get("https://x/b"), count);
    // Cancelled before any answer, so there is no longer a waiting request for Respond to find.
    before->Cancel();
    EXPECT_FALSE(http.Respond("/a", 200, "{}"));
    EXPECT_TRUE(http.Respond("/b", 200, "{}"));
    // Cancelled between answer and delivery: Respond had already succeeded, yet the callback must
    // still not run.
    after->Cancel();
    http.DeliverCompletions();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(http.WasCancelled(0));
    // Cancelled requests stay in the record, so the positions of later ones do not shift.
    EXPECT_EQ(http.Count(), 2u);

    // Dropping a handle is not cancelling.
    http.Send(Get("https://x/c"), count).reset();
    // RespondNow runs the callback at once, with no separate delivery call.
    EXPECT_TRUE(http.RespondNow("/c", 200, "{}"));
    EXPECT_EQ(calls, 1);
}

TEST(ScriptedHttpClient, AnswersSentFromACompletionWaitForTheNextDelivery)
{
    ScriptedHttpClient http;
    http.AutoRespond("/api/", 200, R"({"data":[]})");
    std::vector<std::string> order;
    // The second request gets its automatic answer while the first delivery is still running. It
    // has to wait for the next one, so a chain of requests advances one step per delivery.
    http.Send(Get("https://x/api/college/show_course/1"), [&](const HttpRequest&, const HttpResponse*) {
        order.push_back("course");
        http.Send(Get("https://x/api/college/course_lessons/1"), [&](const HttpRequest&, const HttpResponse* response) {
            order.push_back(response ? "lessons" : "none");
        });
    });
    http.DeliverCompletions();
    EXPECT_EQ(order, (std::vector<std::string> { "course" }));
    http.DeliverCompletions();
    EXPECT_EQ(order, (std::vector<std::string> { "course", "lessons" }));
}

TEST(ScriptedHttpClient, ReadsBackFormsAndHeaders)
{
    for (const bool multipart : { false, true }) {
        WebForm form;
        form.AddField("did", std::string("push token"));
        // The 300-character value makes the builder choose multipart, while the short one keeps
        // the form URL-encoded. Fields must read back the same from both encodings, including the
        // space in the other value.
        form.AddField("gtoken", multipart ? std::string(300, 'g') : std::string("g"));
        std::string error;
        auto request = BuildPost("https://x/api/auth/glogin", { { "Authorization", "Bearer s" } }, form, &error);
        ASSERT_TRUE(request) << error;
        ASSERT_EQ(request->multipart, multipart);
        ScriptedHttpClient http;
        // No callback is needed here, because the test looks at the recorded request and never
        // delivers an answer.
        http.Send(*request, nullptr);
        EXPECT_EQ(ScriptedHttpClient::FormValue(http.Last(), "did"), "push token");
        EXPECT_EQ(ScriptedHttpClient::FormValue(http.Last(), "gtoken"), form.Fields()[1].value);
        EXPECT_EQ(ScriptedHttpClient::FormValue(http.Last(), "rfb"), std::nullopt);
        // Header names are matched without regard to case, as HTTP requires.
        EXPECT_EQ(ScriptedHttpClient::HeaderValue(http.Last(), "authorization"), "Bearer s");
        EXPECT_EQ(ScriptedHttpClient::HeaderValue(http.Last(), "Content-Type"), request->contentType);
        ASSERT_NE(http.Find("glogin"), nullptr);
        EXPECT_EQ(http.Find("fblogin"), nullptr);
    }
}

} // namespace
