// The server's checks of identity tokens against a real OpenID Connect provider.

#include "server/identity/IdentityVerifier.h"
#include "server/identity/OidcTokenVerifier.h"
#include "server/identity/UserinfoVerifier.h"
#include "tests/server/identity/JwsForge.h"
#include "tests/server/identity/ProviderTokens.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string MakeKey(const std::string& folder, const std::string& name, const std::vector<std::string>& genpkey)
{
    std::vector<std::string> words = {"openssl", "genpkey"};
    words.insert(words.end(), genpkey.begin(), genpkey.end());
    std::string command;
    for (const auto& w : words) {
        command += w + " ";
    }
    const std::string path = folder + "/" + name + ".pem";
    if (std::system((command + "-out " + path + " 2>/dev/null").c_str()) != 0) {
        return {};
    }
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OidcVerificationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (OidcProvider::Shared().Failure()) {
            return;
        }
        std::string why;
        tokens = ProviderSignIn(&why);
        kid = ProviderKeyId();
        otherKey = MakeKey(OidcProvider::Shared().Folder(), "other", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    }
    void SetUp() override
    {
        ASSERT_FALSE(OidcProvider::Shared().Failure()) << *OidcProvider::Shared().Failure();
        ASSERT_FALSE(tokens.idToken.empty()) << "no token from the provider";
        ASSERT_FALSE(kid.empty());
    }

    static IdentityProviderConfig Config()
    {
        IdentityProviderConfig config;
        config.kind = "oidc";
        config.issuer = OidcProvider::Shared().Issuer();
        config.clientIds = {"some-other-app", OidcProvider::clientId};
        config.leewaySeconds = 60;
        config.jwksRefreshSeconds = 60;
        return config;
    }
    static nlohmann::json Claims()
    {
        return {{"iss", OidcProvider::Shared().Issuer()}, {"sub", "forged-sub"}, {"aud", OidcProvider::clientId},
            {"exp", Now() + 600}, {"iat", Now()}, {"name", "مزور"}};
    }

    IdentityHttp http;
    std::vector<std::string> logLines;
    std::function<void(const std::string&)> log = [this](const std::string& line) { logLines.push_back(line); };

    static inline OAuthTokens tokens;
    static inline std::string kid;
    static inline std::string otherKey;
};

} // namespace

TEST_F(OidcVerificationTest, TheProvidersIdTokenIsAcceptedAndEveryForgeryRefusedByName)
{
    OidcTokenVerifier verifier(Config(), http, log);
    IdentityCheck good = verifier.Verify(tokens.idToken, Now());
    ASSERT_TRUE(good.claims) << good.reason;
    EXPECT_EQ(good.claims->sub, tokens.subject);
    EXPECT_EQ(good.claims->name, OidcProvider::userDisplayName);
    EXPECT_EQ(good.claims->email, OidcProvider::userEmail);

    const std::string& key = OidcProvider::Shared().PrivateKeyPem();
    const nlohmann::json rs256 = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid}};
    auto with = [](nlohmann::json claims, const char* name, nlohmann::json value) {
        claims[name] = std::move(value);
        return claims;
    };
    struct Case {
        const char* name;
        std::string token;
        const char* reason;  // empty: accepted
    };
    const Case cases[] = {
        {"signed by the provider's key", JwsForge::Signed(rs256, Claims(), key), ""},
        {"expired within the leeway", JwsForge::Signed(rs256, with(Claims(), "exp", Now() - 30), key), ""},
        {"an audience list holding the client", JwsForge::Signed(rs256, with(Claims(), "aud", {"x", OidcProvider::clientId}), key), ""},
        {"a wrong audience", JwsForge::Signed(rs256, with(Claims(), "aud", "another-client"), key), "audience does not match"},
        {"no audience", JwsForge::Signed(rs256, [&] { auto c = Claims(); c.erase("aud"); return c; }(), key), "audience does not match"},
        {"a foreign authorized party", JwsForge::Signed(rs256, with(Claims(), "azp", "another-client"), key),
            "authorized party does not match"},
        {"expired", JwsForge::Signed(rs256, with(Claims(), "exp", Now() - 3600), key), "token expired"},
        {"no expiry", JwsForge::Signed(rs256, [&] { auto c = Claims(); c.erase("exp"); return c; }(), key), "no expiry"},
        {"issued in the future", JwsForge::Signed(rs256, with(Claims(), "iat", Now() + 3600), key), "issued in the future"},
        {"another issuer", JwsForge::Signed(rs256, with(Claims(), "iss", "http://127.0.0.1:1/api/oidc"), key),
            "issuer does not match"},
        {"no subject", JwsForge::Signed(rs256, with(Claims(), "sub", ""), key), "no subject"},
        {"signed by another key", JwsForge::Signed(rs256, Claims(), otherKey), "signature does not verify"},
        {"claims changed after signing",
            [&] {
                std::string t = JwsForge::Signed(rs256, Claims(), key);
                const auto dot = t.find('.');
                return t.substr(0, dot + 1) + Pkce::Base64Url(with(Claims(), "sub", "someone-else").dump()) + t.substr(t.rfind('.'));
            }(),
            "signature does not verify"},
        {"alg none", JwsForge::Unsigned({{"alg", "none"}, {"kid", kid}}, Claims()), "not accepted"},
        {"HS256 keyed with the public key", JwsForge::Hmac({{"alg", "HS256"}, {"kid", kid}}, Claims(), OidcProvider::Shared().PublicKeyPem()),
            "algorithm HS256 not accepted"},
        {"RS384", JwsForge::Signed({{"alg", "RS384"}, {"kid", kid}}, Claims(), key), "algorithm RS384 not accepted"},
        {"ES256 claimed for an RSA key", JwsForge::Signed({{"alg", "ES256"}, {"kid", kid}}, Claims(), key), "does not fit"},
        // Signed by the provider's key, but read only by a lenient reader.
        {"a padded signature", JwsForge::Signed(rs256, Claims(), key) + "=", "not a signed token"},
        {"the standard alphabet",
            [&] {
                // Claims whose encoding holds a character of the URL alphabet's own, re-encoded.
                std::string name = "~";
                while (Pkce::Base64Url(with(Claims(), "name", name).dump()).find_first_of("-_") == std::string::npos) {
                    name += "~";
                }
                std::string t = JwsForge::Signed(rs256, with(Claims(), "name", name), key);
                const auto first = t.find('.');
                const auto last = t.rfind('.');
                for (size_t i = first + 1; i < last; ++i) {
                    t[i] = t[i] == '-' ? '+' : t[i] == '_' ? '/' : t[i];
                }
                return t;
            }(),
            "not a signed token"},
        {"alg in lower case", JwsForge::Signed({{"alg", "rs256"}, {"kid", kid}}, Claims(), key), "not accepted"},
        {"not a token", "a.b", "not a signed token"},
        {"empty", "", "token missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdentityCheck check = verifier.Verify(c.token, Now());
        if (*c.reason == '\0') {
            EXPECT_TRUE(check.claims) << check.reason;
            continue;
        }
        EXPECT_FALSE(check.claims);
        EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
        if (!c.token.empty()) {
            EXPECT_EQ(check.reason.find(c.token), std::string::npos);
        }
    }
    EXPECT_EQ(verifier.Keys().Fetches(), 1) << "one fetch for all of them";
}

TEST_F(OidcVerificationTest, UnknownKeyIdsFetchTheKeysAtMostOncePerIntervalAndARotatedKeyIsPickedUp)
{
    IdentityProviderConfig config = Config();
    config.jwksRefreshSeconds = 60;
    OidcTokenVerifier verifier(config, http, log);
    std::string why;
    ASSERT_TRUE(verifier.Warm(Now(), &why)) << why;
    ASSERT_EQ(verifier.Keys().Fetches(), 1);

    // A flood of made-up key ids within the interval costs no fetch.
    for (int i = 0; i < 5; ++i) {
        auto check = verifier.Verify(JwsForge::Signed({{"alg", "RS256"}, {"kid", "made-up-" + std::to_string(i)}}, Claims(),
                                         OidcProvider::Shared().PrivateKeyPem()),
            Now());
        EXPECT_EQ(check.reason, "unknown signing key");
    }
    EXPECT_EQ(verifier.Keys().Fetches(), 1);

    ASSERT_TRUE(OidcProvider::Shared().RotateKey());
    const std::string newKid = ProviderKeyId();
    ASSERT_NE(newKid, kid);
    const std::string rotated = JwsForge::Signed({{"alg", "RS256"}, {"kid", newKid}}, Claims(), OidcProvider::Shared().PrivateKeyPem());
    EXPECT_EQ(verifier.Verify(rotated, Now()).reason, "unknown signing key") << "not before the interval is over";
    const int64_t later = Now() + 61;
    IdentityCheck picked = verifier.Verify(rotated, later);
    ASSERT_TRUE(picked.claims) << picked.reason;
    EXPECT_EQ(verifier.Keys().Fetches(), 2);
    EXPECT_TRUE(verifier.Verify(rotated, later + 1).claims);
    EXPECT_EQ(verifier.Keys().Fetches(), 2) << "the new key is picked up once";
    // The old key is gone from the set: tokens signed with it are refused now.
    IdentityCheck old = verifier.Verify(tokens.idToken, later + 2);
    EXPECT_FALSE(old.claims);
    kid = newKid;
}

TEST_F(OidcVerificationTest, ProviderDownCachedKeysStillServeAColdCacheRefuses)
{
    OidcTokenVerifier warm(Config(), http, log);
    std::string why;
    ASSERT_TRUE(warm.Warm(Now(), &why)) << why;
    const std::string token
        = JwsForge::Signed({{"alg", "RS256"}, {"kid", kid}}, Claims(), OidcProvider::Shared().PrivateKeyPem());

    ASSERT_TRUE(OidcProvider::Shared().Stop());
    OidcTokenVerifier cold(Config(), http, log);
    IdentityCheck fromCache = warm.Verify(token, Now());
    IdentityCheck noKeys = cold.Verify(token, Now());
    UserinfoVerifier userinfo([] {
        IdentityProviderConfig c;
        c.kind = "userinfo";
        c.issuer = OidcProvider::Shared().Issuer();
        return c;
    }(), http);
    IdentityCheck noUserinfo = userinfo.Verify(tokens.accessToken);
    ASSERT_TRUE(OidcProvider::Shared().Start());

    EXPECT_TRUE(fromCache.claims) << "no network call per login once the keys are cached: " << fromCache.reason;
    EXPECT_FALSE(noKeys.claims);
    EXPECT_NE(noKeys.reason.find("unreachable"), std::string::npos) << noKeys.reason;
    // Back up: a failed fetch is tried again within seconds, not after the whole interval.
    EXPECT_EQ(cold.Verify(token, Now() + 1).reason, "signing keys not available yet");
    IdentityCheck recovered = cold.Verify(token, Now() + 6);
    EXPECT_TRUE(recovered.claims) << recovered.reason;
    EXPECT_FALSE(noUserinfo.claims);
    EXPECT_NE(noUserinfo.reason.find("unreachable"), std::string::npos) << noUserinfo.reason;
}

TEST_F(OidcVerificationTest, AccessTokensThroughTheUserinfoEndpoint)
{
    IdentityProviderConfig config;
    config.kind = "userinfo";
    config.issuer = OidcProvider::Shared().Issuer();
    UserinfoVerifier discovered(config, http);
    // A fresh access token: the one of the first sign-in may have been revoked by now.
    std::string why;
    OAuthTokens fresh = ProviderSignIn(&why);
    ASSERT_FALSE(fresh.accessToken.empty()) << why;
    IdentityCheck good = discovered.Verify(fresh.accessToken);
    ASSERT_TRUE(good.claims) << good.reason;
    EXPECT_EQ(good.claims->sub, fresh.subject);
    EXPECT_EQ(good.claims->name, OidcProvider::userDisplayName);
    EXPECT_EQ(good.claims->email, OidcProvider::userEmail);

    struct Case {
        const char* name;
        std::string token;
        const char* reason;
    };
    const Case cases[] = {
        {"made up", "not-a-real-access-token", "refused the token (HTTP 401)"},
        {"the id token instead", fresh.idToken, "refused the token"},
        {"a header break inside", "abc\r\nX-Injected: 1", "not printable"},
        {"empty", "", "token missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdentityCheck check = discovered.Verify(c.token);
        EXPECT_FALSE(check.claims);
        EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
    }

    // A provider that answers like it, under other member names, at a configured address.
    httplib::Server like;
    like.Get("/me", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") != "Bearer good-token") {
            response.status = 401;
            return;
        }
        response.set_content(R"({"id": 1234567, "full_name": "ليلى", "mail": "layla@example.com"})", "application/json");
    });
    const int port = like.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { like.listen_after_bind(); });
    IdentityProviderConfig custom;
    custom.kind = "userinfo";
    custom.userinfoUrl = "http://127.0.0.1:" + std::to_string(port) + "/me";
    custom.subjectField = "id";
    custom.nameField = "full_name";
    custom.emailField = "mail";
    UserinfoVerifier configured(custom, http);
    IdentityCheck mapped = configured.Verify("good-token");
    IdentityCheck refused = configured.Verify("bad-token");
    like.stop();
    serving.join();
    ASSERT_TRUE(mapped.claims) << mapped.reason;
    EXPECT_EQ(mapped.claims->sub, "1234567");
    EXPECT_EQ(mapped.claims->name, "ليلى");
    EXPECT_EQ(mapped.claims->email, "layla@example.com");
    EXPECT_FALSE(refused.claims);
}

TEST_F(OidcVerificationTest, Es256KeysVerifyAndOnlyForTheirCurve)
{
    // The test provider signs with RSA only: an issuer of its own serves an EC key.
    const std::string folder = OidcProvider::Shared().Folder();
    const std::string p256 = MakeKey(folder, "p256", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
    ASSERT_FALSE(p256.empty());
    // The public half as a JWK, read from openssl's text form.
    ASSERT_EQ(std::system(("openssl pkey -in " + folder + "/p256.pem -pubout -outform DER -out " + folder + "/p256.der").c_str()), 0);
    std::ifstream der(folder + "/p256.der", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(der), {});
    ASSERT_GE(bytes.size(), 65u);
    const std::string point = bytes.substr(bytes.size() - 64);  // x then y after the 0x04
    const nlohmann::json jwk = {{"kty", "EC"}, {"crv", "P-256"}, {"kid", "ec-1"}, {"use", "sig"},
        {"x", Pkce::Base64Url(point.substr(0, 32))}, {"y", Pkce::Base64Url(point.substr(32))}};

    httplib::Server issuer;
    std::string base;
    issuer.Get("/.well-known/openid-configuration", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(nlohmann::json {{"issuer", base}, {"jwks_uri", base + "/keys"}}.dump(), "application/json");
    });
    issuer.Get("/keys", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(nlohmann::json {{"keys", {jwk, {{"kty", "oct"}, {"kid", "hmac"}, {"k", "c2VjcmV0"}}}}}.dump(),
            "application/json");
    });
    const int port = issuer.bind_to_any_port("127.0.0.1");
    base = "http://127.0.0.1:" + std::to_string(port);
    std::thread serving([&] { issuer.listen_after_bind(); });

    IdentityProviderConfig config = Config();
    config.issuer = base;
    OidcTokenVerifier verifier(config, http, log);
    nlohmann::json claims = Claims();
    claims["iss"] = base;
    IdentityCheck good = verifier.Verify(JwsForge::Signed({{"alg", "ES256"}, {"kid", "ec-1"}}, claims, p256), Now());
    IdentityCheck asRsa = verifier.Verify(JwsForge::Signed({{"alg", "RS256"}, {"kid", "ec-1"}}, claims, p256), Now());
    IdentityCheck symmetric = verifier.Verify(JwsForge::Hmac({{"alg", "HS256"}, {"kid", "hmac"}}, claims, "secret"), Now());
    issuer.stop();
    serving.join();
    EXPECT_TRUE(good.claims) << good.reason;
    EXPECT_FALSE(asRsa.claims);
    EXPECT_NE(asRsa.reason.find("does not fit"), std::string::npos) << asRsa.reason;
    EXPECT_FALSE(symmetric.claims);
}
