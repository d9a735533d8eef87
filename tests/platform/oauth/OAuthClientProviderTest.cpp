// The native-app sign-in against a real OpenID Connect provider, the browser played
// by a script that does what a user does (or does not).

#include "platform/services/oauth/OAuthClient.h"
#include "tests/support/OidcProvider.h"
#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty string, so a missing result shows up as a failed
// comparison in the test.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    // Trailing newlines and spaces are cut so that a line written by a script compares equal to
    // its bare text, such as "7".
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// The provider is shared between the tests, while each test registers a redirect port of its own
// and builds its own clients. A test that stops the provider must therefore start it again before
// it ends.
class OAuthClientProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a provider that did not
        // start is reported with its own reason.
        ASSERT_FALSE(provider().Failure()) << *provider().Failure();
        // The provider matches redirect addresses whole: a fixed port, registered.
        port = FreeLoopbackPort();
        ASSERT_TRUE(provider().SetRedirectUris({"http://127.0.0.1:" + std::to_string(port) + "/callback"}));
    }
    static OidcProvider& provider() { return OidcProvider::Shared(); }

    // The mode selects what the scripted browser does after it is launched. The port is the one
    // registered in SetUp, so Settings is of use only after that has run.
    OAuthProviderSettings Settings(const std::string& mode, int timeoutSeconds = 20) const
    {
        OAuthProviderSettings settings;
        settings.name = "google";
        settings.issuer = provider().Issuer();
        settings.clientId = OidcProvider::clientId;
        settings.browserCommand = provider().BrowserCommand(mode);
        settings.redirectPort = port;
        settings.timeoutSeconds = timeoutSeconds;
        return settings;
    }
    // Each call builds a new client, so nothing learned in an earlier sign-in is reused. The stop
    // flag stays false throughout: a sign-in here ends by the browser's doing, an error or the
    // timeout.
    OAuthResult SignIn(const std::string& mode, int timeoutSeconds = 20)
    {
        OAuthClient client(Settings(mode, timeoutSeconds));
        std::atomic<bool> stop {false};
        return client.Authorize({"openid", "profile", "email"}, stop);
    }

    int port = 0;
};

} // namespace

TEST_F(OAuthClientProviderTest, SignsInWithPkceAndReadsTheUserFromTheIdToken)
{
    OAuthResult result = SignIn("login");
    ASSERT_EQ(result.outcome, OAuthOutcome::succeeded) << result.reason;
    EXPECT_FALSE(result.tokens.accessToken.empty());
    EXPECT_FALSE(result.tokens.refreshToken.empty());
    EXPECT_FALSE(result.tokens.idToken.empty());
    EXPECT_GT(result.tokens.expiresAt, 0);
    EXPECT_FALSE(result.tokens.subject.empty());
    // The subject must be the provider's id for the account and not the login name, so code that
    // stores users by subject must not expect a readable name.
    EXPECT_NE(result.tokens.subject, OidcProvider::userName) << "the provider's own opaque id";
    EXPECT_EQ(result.tokens.name, OidcProvider::userDisplayName);
    EXPECT_EQ(result.tokens.email, OidcProvider::userEmail);
    // The claims arrive as JSON text and are parsed again here to look at fields that the result
    // does not carry, such as the audience and the nonce.
    auto claims = nlohmann::json::parse(*OAuthClient::IdTokenClaims(result.tokens.idToken));
    EXPECT_EQ(claims["aud"], OidcProvider::clientId);
    EXPECT_TRUE(claims.contains("nonce"));
}

TEST_F(OAuthClientProviderTest, CancelledAndFailedEndsOfTheBrowserStep)
{
    // A first sign-in leaves a used code behind for the replay.
    ASSERT_EQ(SignIn("login").outcome, OAuthOutcome::succeeded);
    // Cases that leave out timeoutSeconds get 20. The "never" case sets 2, because it has to sit
    // through the whole timeout.
    struct Case {
        const char* mode;
        OAuthOutcome outcome;
        const char* reason;  // part of the reason
        int timeoutSeconds = 20;
    };
    const Case cases[] = {
        {"deny", OAuthOutcome::cancelled, "access_denied"},
        {"close", OAuthOutcome::cancelled, "browser was closed"},
        {"never", OAuthOutcome::failed, "timed out", 2},
        {"wrong-state", OAuthOutcome::failed, "state does not match"},
        {"replay", OAuthOutcome::failed, "token endpoint refused"},
        // Someone else's code, obtained with his own challenge: the verifier does not match it.
        {"foreign-code", OAuthOutcome::failed, "token endpoint refused"},
        {"twice", OAuthOutcome::succeeded, ""},
        {"junk", OAuthOutcome::succeeded, ""},
        {"slow", OAuthOutcome::succeeded, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        OAuthResult result = SignIn(c.mode, c.timeoutSeconds);
        EXPECT_EQ(result.outcome, c.outcome) << result.reason;
        // An empty expected text is found at position 0 of any string, so the succeeding cases put
        // no demand on the reason.
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        for (const std::string& token : {result.tokens.accessToken, result.tokens.refreshToken}) {
            // Reasons must not carry token values. Empty tokens have to be skipped: searching for
            // an empty string gives 0 rather than npos, and the check would fail for every sign-in
            // that ended without tokens.
            if (!token.empty()) {
                EXPECT_EQ(result.reason.find(token), std::string::npos);
            }
        }
    }
    // What the browser script saw: the second delivery found nobody listening (curl's 7),
    // and the junk and stray requests were refused.
    EXPECT_EQ(ReadFile(provider().Folder() + "/last-second"), "7");
    // The listener answers 404 to a foreign path or a callback without a query, and 405 to a POST.
    EXPECT_EQ(ReadFile(provider().Folder() + "/last-junk"), "404 405");
}

TEST_F(OAuthClientProviderTest, RefreshAndRevocation)
{
    OAuthClient client(Settings("login"));
    std::atomic<bool> stop {false};
    OAuthResult signedIn = client.Authorize({"openid", "profile", "email"}, stop);
    ASSERT_EQ(signedIn.outcome, OAuthOutcome::succeeded) << signedIn.reason;

    OAuthResult refreshed = client.Refresh(signedIn.tokens);
    ASSERT_EQ(refreshed.outcome, OAuthOutcome::succeeded) << refreshed.reason;
    EXPECT_FALSE(refreshed.tokens.accessToken.empty());
    // The refreshed tokens must still name the same user.
    EXPECT_EQ(refreshed.tokens.subject, signedIn.tokens.subject);

    std::string why;
    // Revocation is applied to the refreshed tokens, and the same set is then offered for another
    // refresh, so the failure below comes from the revocation.
    ASSERT_TRUE(client.Revoke(refreshed.tokens, &why)) << why;
    OAuthResult afterRevoke = client.Refresh(refreshed.tokens);
    EXPECT_EQ(afterRevoke.outcome, OAuthOutcome::failed);
    EXPECT_TRUE(afterRevoke.refused) << "the provider said no, as opposed to being out of reach: " << afterRevoke.reason;
}

TEST_F(OAuthClientProviderTest, AnUnreachableProviderFailsEveryStep)
{
    // Discovery is fetched once per run: a client that knows the endpoints still meets the outage.
    OAuthClient warm(Settings("login"));
    std::string why;
    ASSERT_TRUE(warm.Discover(&why)) << why;
    OAuthTokens held;
    // Any text will do, since the provider is down and cannot judge it.
    held.refreshToken = "whatever";

    ASSERT_TRUE(provider().Stop());
    // Both results are only collected here and checked after Start. An assertion that left the
    // test between Stop and Start would leave the shared provider down for the tests that follow.
    OAuthResult cold = SignIn("login");
    OAuthResult refresh = warm.Refresh(held);
    ASSERT_TRUE(provider().Start());

    EXPECT_EQ(cold.outcome, OAuthOutcome::failed);
    EXPECT_NE(cold.reason.find("unreachable"), std::string::npos) << cold.reason;
    EXPECT_EQ(refresh.outcome, OAuthOutcome::failed);
    // An outage must not look like a refusal: refused is true only when the provider answered no,
    // as after a revocation.
    EXPECT_FALSE(refresh.refused) << refresh.reason;
    EXPECT_NE(refresh.reason.find("unreachable"), std::string::npos) << refresh.reason;

    // No issuer, no client id, a browser that cannot start.
    OAuthProviderSettings bare = Settings("login");
    bare.issuer = "";
    // The temporary stop flag lives until the end of the full expression, which covers the whole
    // blocking call.
    EXPECT_EQ(OAuthClient(bare).Authorize({"openid"}, std::atomic<bool> {false}).outcome, OAuthOutcome::failed);
    OAuthProviderSettings noBrowser = Settings("login");
    noBrowser.browserCommand = "/nonexistent/browser";
    OAuthResult result = OAuthClient(noBrowser).Authorize({"openid"}, std::atomic<bool> {false});
    EXPECT_EQ(result.outcome, OAuthOutcome::failed);
    EXPECT_NE(result.reason.find("browser"), std::string::npos) << result.reason;
}
