/*
 * Drives SendServerGet, SendServerPost and ReadReplyObject against a scripted HTTP client. Sending
 * and answering are separate steps: a send that returns true can be inspected at once through
 * http.Last(), a reply is then supplied with Respond or Fail, and the handler has run once Frame()
 * returns. The session and the base path are static values on ClientManager, so tests set them
 * directly before sending.
 */
#include "tests/app/core/CoreFixture.h"

#include "app/core/ServerRequest.h"
#include "platform/http/HttpClient.h"
#include "platform/http/Url.h"

namespace {

class ServerRequestTest : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        LoadClient();
    }
};

TEST_F(ServerRequestTest, GetGoesToTheBasePathFollowedByThePathWithNoBody) {
    ASSERT_TRUE(SendServerGet("/api/college/topics", Authorization::none, {}));
    const HttpRequest& sent = http.Last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.url, "https://college.test/api/college/topics");
    EXPECT_TRUE(sent.body.empty());
    EXPECT_FALSE(sent.keepAlive);
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(sent, "Authorization").has_value());
}

TEST_F(ServerRequestTest, AuthorizationHeaderCarriesWhateverTheSessionHolds) {
    struct Case {
        std::optional<std::string> session;
        Authorization auth;
        std::optional<std::string> header;
    };
    // A missing session and an empty one give the same header, "Bearer " with nothing after the
    // blank. Only Authorization::none leaves the header out, and it does so even while a session
    // is held.
    const Case cases[] = {
        {std::nullopt, Authorization::bearer, "Bearer "},
        {"", Authorization::bearer, "Bearer "},
        {"tok123", Authorization::bearer, "Bearer tok123"},
        {"tok123", Authorization::none, std::nullopt},
    };
    for (const Case& c : cases) {
        ClientManager::Session = c.session;
        ASSERT_TRUE(SendServerGet("/api/profile", c.auth, {}));
        // Both sides are optionals, so an absent header equals only nullopt and is not confused
        // with an empty one.
        EXPECT_EQ(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"), c.header)
            << c.session.value_or("<none>");
        ASSERT_TRUE(SendServerPost("/api/profile/change", c.auth, {{"name", "x"}}, {}));
        EXPECT_EQ(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"), c.header);
    }
}

TEST_F(ServerRequestTest, PostSendsFieldsInOrderAndSwitchesToMultipartPast256Utf16Units) {
    std::string arabic256;
    for (int i = 0; i < 256; ++i) arabic256 += "ب";  // 512 bytes, 256 UTF-16 units
    struct Case {
        std::string longValue;
        bool multipart;
    };
    // The limit counts UTF-16 units, not bytes: 256 Arabic letters take 512 bytes and still go
    // URL-encoded, while one letter more makes 257 units and switches to multipart. In ASCII, 256
    // stays below the switch and 300 is past it.
    const Case cases[] = {
        {std::string(256, 'a'), false},
        {arabic256, false},
        {arabic256 + "ب", true},
        {std::string(300, 'a'), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SendServerPost("/api/auth/glogin", Authorization::none,
                                   {{"gtoken", c.longValue}, {"country", "EG"}, {"rfb", ""}}, {}));
        const HttpRequest& sent = http.Last();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_TRUE(sent.keepAlive);
        EXPECT_EQ(sent.multipart, c.multipart) << c.longValue.size();
        // Searching backwards from position 0 makes this a prefix test, so parameters after the
        // media type, such as a multipart boundary, do not matter.
        EXPECT_EQ(sent.contentType.rfind(c.multipart ? "multipart/form-data" : "application/x-www-form-urlencoded", 0), 0u)
            << sent.contentType;
        auto fields = ScriptedHttpClient::FormFields(sent);
        // The empty "rfb" must still be sent as a field; dropping empty values would leave two.
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields[0].name, "gtoken");
        EXPECT_EQ(fields[0].value, c.longValue);
        EXPECT_EQ(fields[1].name, "country");
        EXPECT_EQ(fields[2].name, "rfb");
    }
}

// Unlike an empty string, which is sent, nullopt stops the request while its fields are gathered.
// The caller learns this from the false result alone, since the handler is not called; the log
// names the field.
TEST_F(ServerRequestTest, AFieldWithNoValueFailsWhileBuildingAndSendsNothing) {
    bool ran = false;
    EXPECT_FALSE(SendServerPost("/api/auth/fblogin", Authorization::none,
                                {{"fbtoken", "abc"}, {"country", std::nullopt}}, [&](const ServerReply&) { ran = true; }));
    // Gives a wrongly queued request or handler the chance to run before the checks below.
    Frame();
    EXPECT_EQ(http.Count(), 0u);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.Contains("country"));
}

TEST_F(ServerRequestTest, ABasePathThatIsNoAbsoluteAddressFailsBothMethods) {
    // The cases cover a bare word, an empty base, a host without a scheme, a scheme other than
    // HTTP and a blank inside the address. The count after the loop shows that none of them
    // reached the client.
    for (const char* base : {"http", "", "college.test", "ftp://college.test", "https://college.test/ x"}) {
        ClientManager::apiPath = base;
        EXPECT_FALSE(SendServerGet("/api/profile", Authorization::bearer, {})) << base;
        EXPECT_FALSE(SendServerPost("/api/auth/fblogin", Authorization::none, {{"fbtoken", "t"}}, {})) << base;
    }
    EXPECT_EQ(http.Count(), 0u);
}

TEST_F(ServerRequestTest, IdsPercentEncodedAsOnePathSegmentLeaveOrdinaryIdsAlone) {
    ASSERT_TRUE(SendServerGet("/api/college/show_course/" + PercentEncodePathSegment("42"), Authorization::none, {}));
    EXPECT_EQ(http.Last().url, "https://college.test/api/college/show_course/42");
    // The slash becomes %2F and the question mark %3F while the dots stay, so the id can neither
    // add a path segment nor start a query.
    ASSERT_TRUE(SendServerGet("/api/college/show_course/" + PercentEncodePathSegment("../profile?x"), Authorization::none, {}));
    EXPECT_EQ(http.Last().url, "https://college.test/api/college/show_course/..%2Fprofile%3Fx");
}

TEST_F(ServerRequestTest, RepliesAreReadByTheirBodyWhateverTheStatus) {
    struct Case {
        const char* name;
        bool fail;
        long status;
        std::string body;
        bool readable;
    };
    // Only a body that is a JSON object counts as readable: a 500 with an object is read, while a
    // 200 with the valid JSON array [1,2] is not.
    const Case cases[] = {
        {"500 with a JSON object", false, 500, R"({"message":"Success"})", true},
        {"200 with a JSON object", false, 200, R"({"data":[]})", true},
        {"200 with an array", false, 200, "[1,2]", false},
        {"200 with HTML", false, 200, "<html>", false},
        {"200 empty", false, 200, "", false},
        {"no reply", true, 0, "", false},
    };
    for (const Case& c : cases) {
        std::optional<nlohmann::json> read;
        bool ran = false;
        ASSERT_TRUE(SendServerGet("/api/college/sharttext", Authorization::none, [&](const ServerReply& reply) {
            ran = true;
            EXPECT_NE(reply.request, nullptr);
            // The request is there even when no reply came; a null response is how a handler
            // recognises that failure.
            EXPECT_EQ(reply.response == nullptr, c.fail);
            read = ReadReplyObject(reply);
        }));
        if (c.fail)
            http.Fail("/sharttext");
        else
            http.Respond("/sharttext", c.status, c.body);
        Frame();
        EXPECT_TRUE(ran) << c.name;
        EXPECT_EQ(read.has_value(), c.readable) << c.name;
    }
}

TEST_F(ServerRequestTest, AHandlerThatThrowsIsContainedAndLogged) {
    ASSERT_TRUE(SendServerGet("/api/profile", Authorization::bearer,
                              [](const ServerReply&) { throw std::runtime_error("boom"); }));
    bool second = false;
    // Answered in the same frame as the throwing handler, to show that one failing handler does
    // not keep the next from running.
    ASSERT_TRUE(SendServerGet("/api/college/topics", Authorization::none, [&](const ServerReply&) { second = true; }));
    http.Respond("/api/profile", 200, "{}");
    http.Respond("/topics", 200, "{}");
    EXPECT_NO_THROW(Frame());
    EXPECT_TRUE(second);
    EXPECT_TRUE(log.Contains("boom"));
}

TEST_F(ServerRequestTest, RequestsAndRepliesAreTracedWithoutTheToken) {
    ClientManager::Session = "secret-session";
    ASSERT_TRUE(SendServerGet("/api/profile", Authorization::bearer, {}));
    http.Respond("/api/profile", 401, "nope");
    Frame();
    auto requests = trace.OfKind("request");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fields["url"], "https://college.test/api/profile");
    auto replies = trace.OfKind("reply");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].fields["status"], 401);
    // Dumping the whole record also finds the token inside nested values or a field added later.
    for (const auto& record : trace.Records()) EXPECT_EQ(record.fields.dump().find("secret-session"), std::string::npos);
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("secret-session"), std::string::npos);
}

}
