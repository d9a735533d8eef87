/*
 * Sends requests through the tracing HTTP client and checks what reaches the trace. A record goes
 * from TracingHttpClient or a direct Record call into ScrubbingTrace, which redacts it, then to
 * TraceTee, which hands it to the JSON lines file and to the in-memory recorder. Client and
 * ScrubbingTrace share one SecretScrubber, so tokens learned from a request are redacted in later
 * records too. Replies are scripted and take two calls: Respond or Fail sets the outcome, then
 * DeliverCompletions runs the handlers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/http/HttpRequestBuilder.h"
#include "platform/http/WebForm.h"
#include "platform/system/Trace.h"
#include "shell/trace/SecretScrubber.h"
#include "shell/trace/TraceTee.h"
#include "shell/trace/TracingHttpClient.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedHttpClient.h"

namespace {

const std::string facebookToken = "EAAB-facebook-access-token-0123456789";
const std::string sessionToken = "c0ffee-session-token-9f8e7d6c5b4a";
const std::string pushToken = "push-token-abcdef123456";

// Builds a form POST. The caller does not pick the encoding: short plain fields go out urlencoded,
// while the test with a 300-character token and Arabic text gets multipart.
HttpRequest Post(const std::string& url, std::vector<std::pair<std::string, std::string>> fields, HttpHeaders headers = {}) {
    WebForm form;
    for (auto& [name, value] : fields) form.AddField(name, value);
    std::string error;
    auto request = BuildPost(url, std::move(headers), form, &error);
    EXPECT_TRUE(request) << error;
    return *request;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole chain the app writes through: scrubber, then the JSON lines file.
class TraceChain : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep the file apart from those of tests running at the same
        // time.
        path = std::filesystem::temp_directory_path() / ("college-trace-" + std::to_string(::getpid()) + "-" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl");
        file = std::make_unique<JsonLinesTrace>(path.string());
        tee.AddSink(*file);
        tee.AddSink(recorded);
        // Scrubbing sits in front of the tee, so neither sink gets an unscrubbed record.
        trace = std::make_unique<ScrubbingTrace>(tee, scrubber);
        http = std::make_unique<TracingHttpClient>(fake, *trace, &scrubber);
    }
    void TearDown() override {
        // A test may have reset the writer already; doing it again on an empty pointer is
        // harmless.
        file.reset();
        std::filesystem::remove(path);
    }

    // Members are destroyed from the bottom up: http goes first, while the fake client, trace and
    // scrubber it was given still exist.
    std::filesystem::path path;
    SecretScrubber scrubber;
    TraceTee tee;
    RecordingTrace recorded;
    std::unique_ptr<JsonLinesTrace> file;
    std::unique_ptr<ScrubbingTrace> trace;
    ScriptedHttpClient fake;
    std::unique_ptr<TracingHttpClient> http;
};

TEST_F(TraceChain, RequestsAreTracedWithFieldValuesButNoToken) {
    bool handled = false;
    http->Send(Post("http://127.0.0.1:9/api/auth/fblogin", {{"fbtoken", facebookToken}, {"cc", "EG"}, {"ref", ""}, {"did", pushToken}}),
               [&](const HttpRequest&, const HttpResponse* r) { handled = r && r->status == 200; });
    ASSERT_TRUE(fake.Respond("/api/auth/fblogin", 200, R"({"data":"1,2,3"})", {{"Content-Type", "application/json"}}));
    fake.DeliverCompletions();
    EXPECT_TRUE(handled) << "the completion still runs, with the reply";

    auto requests = recorded.OfKind("request");
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0].fields;
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["url"], "http://127.0.0.1:9/api/auth/fblogin");
    EXPECT_EQ(r["encoding"], "urlencoded");
    EXPECT_EQ(r["fields"], nlohmann::json({"fbtoken", "cc", "ref", "did"}));
    // An empty value stays empty instead of turning into [redacted], and cc stays readable; just
    // the two tokens are hidden.
    EXPECT_EQ(r["form"], nlohmann::json::parse(R"([{"name":"fbtoken","value":"[redacted]"},{"name":"cc","value":"EG"},
        {"name":"ref","value":""},{"name":"did","value":"[redacted]"}])"));

    auto replies = recorded.OfKind("reply");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].fields["status"], 200);
    // The body {"data":"1,2,3"} is 16 characters long.
    EXPECT_EQ(replies[0].fields["bytes"], 16);
    EXPECT_EQ(replies[0].fields["contentType"], "application/json");
}

TEST_F(TraceChain, MultipartFormsAreDecodedForTheTrace) {
    std::string googleToken(300, 'g');
    http->Send(Post("http://127.0.0.1:9/api/auth/glogin", {{"gtoken", googleToken}, {"cc", "مصر"}}), {});
    auto r = recorded.OfKind("request").at(0).fields;
    EXPECT_EQ(r["encoding"], "multipart");
    EXPECT_EQ(r["multipart"], true);
    EXPECT_EQ(r["form"][0]["value"], "[redacted]");
    EXPECT_EQ(r["form"][1]["value"], "مصر");
}

TEST_F(TraceChain, ARequestSentAfterAnotherIsTracedWhenItGoesOutAndNotAtAllWhenDroppedUnsent) {
    auto first = http->Send(*BuildGet("http://127.0.0.1:9/media/1.png", {}, nullptr), {});
    http->SendAfter(*first, *BuildGet("http://127.0.0.1:9/media/2.png", {}, nullptr), {}, {});
    auto dropped = http->SendAfter(*first, *BuildGet("http://127.0.0.1:9/media/3.png", {}, nullptr), {}, {});
    // Cancelled while still waiting for the first, so it must leave neither a request nor a reply.
    dropped->Cancel();
    ASSERT_TRUE(fake.Respond("/media/1.png", 200, "png"));
    // Finishing the first transfer is what lets the second go out; until then there is no 2.png
    // request to answer.
    fake.DeliverCompletions();
    ASSERT_TRUE(fake.Respond("/media/2.png", 200, "png"));
    fake.DeliverCompletions();

    std::vector<std::string> records;
    for (const auto& r : recorded.Records())
        if (r.kind == "request" || r.kind == "reply") records.push_back(r.kind + " " + r.fields.value("url", ""));
    // Were the second request traced on SendAfter, its record would stand before the first reply.
    EXPECT_EQ(records, (std::vector<std::string>{"request http://127.0.0.1:9/media/1.png", "reply http://127.0.0.1:9/media/1.png",
                                                 "request http://127.0.0.1:9/media/2.png", "reply http://127.0.0.1:9/media/2.png"}));
}

TEST_F(TraceChain, FailedTransfersAreTracedAsSuch) {
    bool sawNone = false;
    auto request = BuildGet("http://127.0.0.1:9/api/college/topics", {}, nullptr);
    http->Send(*request, [&](const HttpRequest&, const HttpResponse* r) { sawNone = r == nullptr; });
    fake.Fail("/api/college/topics");
    fake.DeliverCompletions();
    EXPECT_TRUE(sawNone);
    auto reply = recorded.OfKind("reply").at(0).fields;
    EXPECT_EQ(reply["failed"], true);
    EXPECT_FALSE(reply.contains("status"));
    EXPECT_EQ(http->InFlight(), 0u);
}

TEST_F(TraceChain, NoTokenReachesTheTraceFileWhereverItTurnsUp) {
    // The scrubber learns the tokens from these two requests, so they have to be sent before the
    // records below that repeat them.
    http->Send(Post("http://127.0.0.1:9/api/auth/fblogin", {{"fbtoken", facebookToken}, {"did", pushToken}}), {});
    auto profile = BuildGet("http://127.0.0.1:9/api/profile", {{"Authorization", "Bearer " + sessionToken}}, nullptr);
    http->Send(*profile, {});
    // Tokens that end up elsewhere: a careless log line, an address, a member name.
    trace->Record("log", {{"level", "info"}, {"message", "session is " + sessionToken}});
    trace->Record("open_url", {{"url", "https://example.com/?t=" + facebookToken}});
    // One token is a member name and one sits in a nested list, so scrubbing has to reach keys and
    // inner values as well.
    trace->Record("odd", {{sessionToken, "value"}, {"list", {pushToken, "x"}}});
    // Destroys the writer before the file is read, so that its output is complete.
    file.reset();

    std::string text = ReadFile(path);
    EXPECT_EQ(text.find(facebookToken), std::string::npos) << text;
    EXPECT_EQ(text.find(sessionToken), std::string::npos) << text;
    EXPECT_EQ(text.find(pushToken), std::string::npos) << text;
    EXPECT_NE(text.find("session is [redacted]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Authorization\""), std::string::npos) << "header names stay: " << text;
    int lines = 0;
    // The stream holds its own copy of the text, which frees text to serve as the line buffer.
    for (std::istringstream in(text); std::getline(in, text);) {
        ++lines;
        EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
    }
    // Two requests and three direct records; neither request is answered, so there are no replies.
    EXPECT_EQ(lines, 5);
}

TEST(SecretScrubber, IgnoresShortTextsAndPrefersTheLongestSecret) {
    SecretScrubber scrubber;
    scrubber.Add("abc");  // too short to be told from ordinary words
    scrubber.Add("token-123456");
    scrubber.Add("token-123456-long-part");
    // With the shorter secret replaced first, the longer one would leave "[redacted]-long-part".
    EXPECT_EQ(scrubber.ScrubText("abc token-123456-long-part token-123456"), "abc [redacted] [redacted]");
    EXPECT_FALSE(scrubber.Holds("abc"));
    EXPECT_TRUE(scrubber.Holds("x token-123456 y"));
}

}  // namespace
