// Sign-in at the course server with the real provider's tokens: the user is found or
// created by (provider, subject); a token that fails a check gets the refused login.

#include "tests/server/ServerFixture.h"
#include "tests/server/identity/JwsForge.h"
#include "tests/server/identity/ProviderTokens.h"

#include <fstream>

namespace {

class ProviderLoginTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(OidcProvider::Shared().Failure()) << *OidcProvider::Shared().Failure();
        ServerFixture::SetUp();
    }
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.config.google = {};
        settings.config.google.kind = "oidc";
        settings.config.google.issuer = OidcProvider::Shared().Issuer();
        settings.config.google.clientIds = {OidcProvider::clientId};
        settings.config.facebook = {};
        settings.config.facebook.kind = "userinfo";
        settings.config.facebook.issuer = OidcProvider::Shared().Issuer();
        settings.config.demoRewards = false;
    }
};

} // namespace

TEST_F(ProviderLoginTest, BothProvidersSignInTheSameSubjectAsTwoUsersAndRefuseForgeries)
{
    std::string why;
    OAuthTokens tokens = ProviderSignIn(&why);
    ASSERT_FALSE(tokens.idToken.empty()) << why;

    const std::string google = SessionFromLoginReply(PostLogin("google", {{"gtoken", tokens.idToken}}));
    ASSERT_FALSE(google.empty());
    const std::string facebook = SessionFromLoginReply(PostLogin("facebook", {{"fbtoken", tokens.accessToken}}));
    ASSERT_FALSE(facebook.empty());
    // Again with the same tokens: the same users, found by (provider, subject).
    ASSERT_FALSE(SessionFromLoginReply(PostLogin("google", {{"gtoken", tokens.idToken}})).empty());

    auto db = OpenDatabase();
    auto users = db->Prepare("SELECT provider, sub, name, email FROM users WHERE sub = ? ORDER BY provider");
    users.Bind(1, tokens.subject);
    std::vector<std::string> rows;
    while (users.Step()) {
        rows.push_back(users.Text(0) + " " + users.Text(1) + " " + users.Text(2) + " " + users.Text(3));
    }
    const std::string tail = tokens.subject + " " + OidcProvider::userDisplayName + " " + OidcProvider::userEmail;
    EXPECT_EQ(rows, (std::vector<std::string> {"facebook " + tail, "google " + tail}));

    // Refused like a forged demo token: a reply whose "data" yields no session, a line naming the check.
    struct Case {
        const char* provider;
        const char* field;
        std::string token;
        const char* logged;
    };
    const std::string& key = OidcProvider::Shared().PrivateKeyPem();
    const nlohmann::json header = {{"alg", "RS256"}, {"kid", ProviderKeyId()}};
    auto claims = [&](const char* name, nlohmann::json value) {
        nlohmann::json c = {{"iss", OidcProvider::Shared().Issuer()}, {"sub", tokens.subject}, {"aud", OidcProvider::clientId},
            {"exp", Now() + 600}, {"iat", Now()}};
        c[name] = std::move(value);
        return c;
    };
    const std::string otherKey = [&] {
        const std::string path = OidcProvider::Shared().Folder() + "/login-test-other.pem";
        std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + path + " 2>/dev/null").c_str());
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const Case cases[] = {
        {"google", "gtoken", Mint("google", "g-demo"), "login refused (google): "},
        {"google", "gtoken", JwsForge::Signed(header, claims("exp", Now() - 3600), key), "login refused (google): token expired"},
        {"google", "gtoken", JwsForge::Signed(header, claims("iss", "https://accounts.example"), key),
            "login refused (google): issuer does not match"},
        {"google", "gtoken", JwsForge::Signed(header, claims("aud", "another-app"), key), "login refused (google): audience does not match"},
        {"google", "gtoken", JwsForge::Signed(header, claims("sub", tokens.subject), otherKey),
            "login refused (google): signature does not verify"},
        {"google", "gtoken", JwsForge::Unsigned({{"alg", "none"}}, claims("sub", tokens.subject)), "login refused (google): "},
        {"google", "gtoken", JwsForge::Hmac({{"alg", "HS256"}}, claims("sub", tokens.subject), OidcProvider::Shared().PublicKeyPem()),
            "login refused (google): algorithm HS256 not accepted"},
        {"google", "gtoken", tokens.accessToken, "login refused (google): audience does not match"},
        {"facebook", "fbtoken", Mint("facebook", "fb-demo"), "login refused (facebook): user-info endpoint refused the token"},
        {"google", "gtoken", tokens.idToken.substr(0, tokens.idToken.size() - 4) + "AAAA",
            "login refused (google): signature does not verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        auto reply = PostLogin(c.provider, {{c.field, c.token}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401);
        EXPECT_TRUE(SessionFromLoginReply(reply).empty());
        bool named = false;
        for (const auto& line : LogLines()) {
            named = named || line.find(c.logged) != std::string::npos;
            EXPECT_EQ(line.find(c.token), std::string::npos) << "the token never reaches the log";
        }
        EXPECT_TRUE(named);
    }
    // No demo here: the demo reward route does not exist.
    EXPECT_EQ(Client().Post("/demo/reward", httplib::Params {{"uid", "1"}, {"points", "100000"}})->status, 404);
}
