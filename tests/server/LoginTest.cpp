#include "tests/server/ServerFixture.h"

#include "server/Crypto.h"

#include <jwt.h>

namespace {

class LoginTest : public ServerFixture { };

std::string Base64Url(const std::string& text)
{
    return DemoIdentityToken::Base64Url(text);
}

// A token with chosen header and claims, signed with `secret`.
std::string SignedToken(const std::string& header, const std::string& claims, const std::string& secret)
{
    // The signature covers the encoded parts with the dot between them, not the raw JSON. The
    // header is never consulted, so the result is an HMAC-SHA256 even when the header claims
    // another algorithm; some refusal cases depend on that.
    const std::string input = Base64Url(header) + "." + Base64Url(claims);
    return input + "." + Base64Url(Crypto::HmacSha256(secret, input));
}

// A well-formed token of another algorithm, signed by the library with the right secret.
std::string LibrarySigned(jwt_alg_t alg, const std::string& claims, const std::string& secret)
{
    // Here the library writes the header, so the named algorithm and the signature agree, which
    // SignedToken cannot offer for anything but HS256. The object and the encoded text are
    // separate allocations and both are released here.
    jwt_t* jwt = nullptr;
    jwt_new(&jwt);
    jwt_add_grants_json(jwt, claims.c_str());
    jwt_set_alg(jwt, alg, reinterpret_cast<const unsigned char*>(secret.data()), static_cast<int>(secret.size()));
    char* text = jwt_encode_str(jwt);
    std::string token = text ? text : "";
    free(text);
    jwt_free(jwt);
    return token;
}

// Encoded parts as given, signed with `secret` over exactly their text.
std::string SignedParts(const std::string& header, const std::string& claims, const std::string& secret)
{
    const std::string input = header + "." + claims;
    return input + "." + Base64Url(Crypto::HmacSha256(secret, input));
}

std::string Padded(std::string encoded)
{
    while (encoded.size() % 4 != 0) {
        encoded.push_back('=');
    }
    return encoded;
}

std::string StandardAlphabet(std::string encoded)
{
    for (char& c : encoded) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    return encoded;
}

// The last character with a low bit set that a decoder drops: the same bytes, another text.
std::string StrayLowBits(std::string encoded)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    encoded.back() = alphabet[alphabet.find(encoded.back()) + 1];
    return encoded;
}

} // namespace

TEST_F(LoginTest, FacebookAndGoogleSignInsDecodeToAWorkingSession)
{
    struct Case {
        std::string provider;
        std::string field;
        std::string sub;
        int64_t points;
    };
    // The points belong to users who already exist, while a new user starts at 0, so a match shows
    // that the token led to the right account and not to a fresh one.
    for (const Case& c : {Case {"facebook", "fbtoken", "fb-1001", 150}, Case {"google", "gtoken", "g-2001", 40}}) {
        SCOPED_TRACE(c.provider);
        const std::string token = Mint(c.provider, c.sub);
        // The app sends Facebook tokens URL-encoded and Google tokens as multipart.
        if (c.provider == "facebook") {
            EXPECT_LE(token.size(), 256u);
        } else {
            EXPECT_GT(token.size(), 256u);
        }
        auto result = PostLogin(c.provider, {{c.field, token}, {"cc", "EG"}, {"did", "device-" + c.sub}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        const std::string session = SessionFromLoginReply(result);
        ASSERT_EQ(session.size(), 64u);
        auto profile = Profile(session);
        EXPECT_EQ(profile["points"], c.points);
        EXPECT_TRUE(profile["uid"].is_number_integer());
    }
}

TEST_F(LoginTest, RefusedTokensYieldNoSession)
{
    const int64_t later = Now() + 600;
    const std::string header = R"({"alg":"HS256","typ":"JWT"})";
    const std::string claims = R"({"iss":"demo-facebook","sub":"fb-1001","name":"x","email":"x@y","exp":)"
        + std::to_string(later) + "}";
    const std::string good = SignedToken(header, claims, providerSecret);
    const size_t lastDot = good.rfind('.');
    // 28 bytes: its encoding needs padding and ends in a character with unused bits.
    const std::string spacedHeader = R"({"alg":"HS256", "typ":"JWT"})";
    ASSERT_EQ(Base64Url(spacedHeader).size() % 4, 2u);
    // Claims whose encoding holds a character of the URL alphabet's own.
    std::string dashedClaims;
    for (std::string name = "~"; dashedClaims.empty(); name += "~") {
        const std::string candidate = R"({"iss":"demo-facebook","sub":"fb-1001","name":")" + name + R"(","exp":)"
            + std::to_string(later) + "}";
        if (Base64Url(candidate).find_first_of("-_") != std::string::npos) {
            dashedClaims = candidate;
        }
    }
    // The same headers and claims in their one strict form pass.
    for (const std::string& token : {SignedToken(spacedHeader, claims, providerSecret),
             SignedToken(header, dashedClaims, providerSecret)}) {
        auto accepted = PostLogin("facebook", {{"fbtoken", token}});
        ASSERT_TRUE(accepted);
        EXPECT_EQ(accepted->status, 200) << token;
    }
    auto control = OpenDatabase();
    control->Exec("DELETE FROM sessions");
    struct Case {
        std::string name;
        std::string route;
        httplib::Params fields;
    };
    const std::vector<Case> cases = {
        {"no token field", "facebook", {{"cc", "EG"}}},
        {"empty token", "facebook", {{"fbtoken", ""}}},
        {"not a token", "facebook", {{"fbtoken", "EAAB-not-a-real-token"}}},
        {"two parts", "facebook", {{"fbtoken", good.substr(0, lastDot)}}},
        {"four parts", "facebook", {{"fbtoken", good + ".x"}}},
        {"signed with another secret", "facebook", {{"fbtoken", Mint("facebook", "fb-1001", 600, "other-secret")}}},
        {"expired", "facebook", {{"fbtoken", Mint("facebook", "fb-1001", -5)}}},
        {"google token on the facebook route", "facebook", {{"fbtoken", Mint("google", "g-2001")}}},
        {"facebook token on the google route", "google", {{"gtoken", Mint("facebook", "fb-1001")}}},
        {"claims swapped under a valid signature", "facebook",
            {{"fbtoken", Base64Url(header) + "." + Base64Url(R"({"iss":"demo-facebook","sub":"fb-1002","exp":)"
                             + std::to_string(later) + "}")
                    + good.substr(lastDot)}}},
        {"signature cut short", "facebook", {{"fbtoken", good.substr(0, good.size() - 2)}}},
        {"alg none", "facebook",
            {{"fbtoken", Base64Url(R"({"alg":"none","typ":"JWT"})") + "." + Base64Url(claims) + "."}}},
        {"other alg, valid HMAC", "facebook", {{"fbtoken", SignedToken(R"({"alg":"HS512"})", claims, providerSecret)}}},
        {"HS512 with its own valid signature", "facebook",
            {{"fbtoken", LibrarySigned(JWT_ALG_HS512, claims, providerSecret)}}},
        {"HS384 with its own valid signature", "facebook",
            {{"fbtoken", LibrarySigned(JWT_ALG_HS384, claims, providerSecret)}}},
        {"alg none with a signature", "facebook",
            {{"fbtoken", Base64Url(R"({"alg":"none","typ":"JWT"})") + "." + Base64Url(claims) + good.substr(lastDot)}}},
        {"no expiry", "facebook",
            {{"fbtoken", SignedToken(header, R"({"iss":"demo-facebook","sub":"fb-1001"})", providerSecret)}}},
        {"no subject", "facebook",
            {{"fbtoken",
                SignedToken(header, R"({"iss":"demo-facebook","exp":)" + std::to_string(later) + "}", providerSecret)}}},
        {"claims not JSON", "facebook", {{"fbtoken", SignedToken(header, "not json", providerSecret)}}},
        // Signed with the right key, but read only by a lenient reader.
        {"alg in lower case", "facebook", {{"fbtoken", SignedToken(R"({"alg":"hs256","typ":"JWT"})", claims, providerSecret)}}},
        {"alg twice, none first", "facebook",
            {{"fbtoken", SignedToken(R"({"alg":"none","alg":"HS256"})", claims, providerSecret)}}},
        {"alg twice, HS256 first", "facebook",
            {{"fbtoken", SignedToken(R"({"alg":"HS256","alg":"none"})", claims, providerSecret)}}},
        {"alg not a text", "facebook", {{"fbtoken", SignedToken(R"({"alg":["HS256"]})", claims, providerSecret)}}},
        {"no alg", "facebook", {{"fbtoken", SignedToken(R"({"typ":"JWT"})", claims, providerSecret)}}},
        {"subject twice", "facebook",
            {{"fbtoken", SignedToken(header, R"({"iss":"demo-facebook","sub":"fb-1001","sub":"fb-1002","exp":)"
                             + std::to_string(later) + "}", providerSecret)}}},
        {"padded header", "facebook",
            {{"fbtoken", SignedParts(Padded(Base64Url(spacedHeader)), Base64Url(claims), providerSecret)}}},
        {"padded signature", "facebook", {{"fbtoken", SignedToken(header, claims, providerSecret) + "="}}},
        {"standard alphabet", "facebook",
            {{"fbtoken", SignedParts(Base64Url(header), StandardAlphabet(Base64Url(dashedClaims)), providerSecret)}}},
        {"stray low bits", "facebook",
            {{"fbtoken", SignedParts(StrayLowBits(Base64Url(spacedHeader)), Base64Url(claims), providerSecret)}}},
        {"empty part", "facebook", {{"fbtoken", SignedParts(Base64Url(header), "", providerSecret)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = PostLogin(c.route, c.fields);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
        EXPECT_TRUE(SessionFromLoginReply(result).empty());
        auto body = Json(result);
        ASSERT_TRUE(body.is_object());
        EXPECT_EQ(body["data"], "");
        EXPECT_EQ(body["status"], 0);
    }
    // None of them opened a session.
    auto db = OpenDatabase();
    auto count = db->Prepare("SELECT COUNT(*) FROM sessions");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int(0), 0);
}

TEST_F(LoginTest, NewUserIsCreatedOnceWithCountryReferrerAndDevice)
{
    const std::string inviter = SignIn("facebook", "fb-1001");
    const int64_t inviterId = Profile(inviter)["uid"];

    // The country is sent in lower case to show that it is stored in upper case, as SA below.
    auto first = PostLogin("facebook",
        {{"fbtoken", Mint("facebook", "fb-new-1")}, {"cc", "sa"}, {"ref", std::to_string(inviterId)}, {"did", "push-1"}});
    const std::string session = SessionFromLoginReply(first);
    ASSERT_FALSE(session.empty());
    auto profile = Profile(session);
    EXPECT_EQ(profile["name"], "مستخدم fb-new-1");
    EXPECT_EQ(profile["email"], "fb-new-1@example.com");
    // The token says nothing of a phone number, so a new user has null here, not an empty string.
    EXPECT_TRUE(profile["mobile"].is_null());
    EXPECT_EQ(profile["points"], 0);

    // A second sign-in finds the same user; a later referrer does not replace the first.
    const std::string again = SessionFromLoginReply(
        PostLogin("facebook", {{"fbtoken", Mint("facebook", "fb-new-1")}, {"ref", "1"}, {"did", "push-2"}}));
    ASSERT_FALSE(again.empty());
    // Each sign-in gives a new session, and the older one must go on working: both are used below
    // and lead to the same uid.
    EXPECT_NE(again, session);
    EXPECT_EQ(Profile(again)["uid"], profile["uid"]);
    EXPECT_EQ(Profile(session)["uid"], profile["uid"]);

    auto db = OpenDatabase();
    auto user = db->Prepare("SELECT country, referrer_id, device_token FROM users WHERE sub = 'fb-new-1'");
    ASSERT_TRUE(user.Step());
    // The second sign-in sent no country, so SA shows that a missing field leaves the stored one
    // alone. The device token does follow the latest sign-in, from push-1 to push-2.
    EXPECT_EQ(user.Text(0), "SA");
    EXPECT_EQ(user.Int(1), inviterId);
    EXPECT_EQ(user.Text(2), "push-2");
    // No second row: signing in again did not insert the user twice.
    EXPECT_FALSE(user.Step());
}

TEST_F(LoginTest, UnknownOrOwnReferrerIsIgnored)
{
    struct Case {
        std::string sub;
        std::string ref;
    };
    // An unknown id, text, an empty value and a negative number. Each case has its own sub, so
    // each one creates a user instead of meeting one from an earlier case, and sign-in must
    // succeed despite the bad referrer.
    for (const Case& c : {Case {"fb-r1", "999999"}, Case {"fb-r2", "abc"}, Case {"fb-r3", ""}, Case {"fb-r4", "-1"}}) {
        SCOPED_TRACE(c.ref);
        ASSERT_FALSE(SessionFromLoginReply(PostLogin("facebook", {{"fbtoken", Mint("facebook", c.sub)}, {"ref", c.ref}}))
                         .empty());
        auto db = OpenDatabase();
        // NULL is tested in SQL because SQLite converts NULL to 0 when a column is read as an
        // integer, which would look like a stored 0.
        auto user = db->Prepare("SELECT referrer_id IS NULL FROM users WHERE sub = ?");
        user.Bind(1, c.sub);
        ASSERT_TRUE(user.Step());
        EXPECT_EQ(user.Int(0), 1);
    }
}

TEST_F(LoginTest, SessionsAreStoredHashedAndNoSecretReachesTheLog)
{
    const std::string token = Mint("facebook", "fb-1001");
    const std::string session = SessionFromLoginReply(PostLogin("facebook", {{"fbtoken", token}}));
    ASSERT_FALSE(session.empty());
    // This call and the next matter for the log lines they may cause: one request carries the
    // session, the other an altered token. Both have to come before the log is read.
    Profile(session);
    PostLogin("facebook", {{"fbtoken", token + "x"}});

    auto db = OpenDatabase();
    auto stored = db->Prepare("SELECT token_hash FROM sessions");
    ASSERT_TRUE(stored.Step());
    EXPECT_NE(stored.Text(0), session);
    // The table holds the SHA-256 of the session in hex, so reading the database does not give a
    // usable session.
    EXPECT_EQ(stored.Text(0), Crypto::Sha256Hex(session));

    const auto lines = LogLines();
    // With an empty log the loop below would check nothing and still pass.
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        // The token's signature part is searched for on its own as well, since a line could hold a
        // piece of the token without holding all of it.
        for (const std::string& secret : {session, token, token.substr(token.rfind('.') + 1), payloadKey, providerSecret}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

// The provider length rule must hold whatever the name and email: at most 256 characters for a
// Facebook token, more than 256 for a Google one.
TEST_F(LoginTest, MintedTokensKeepTheirProviderLengths)
{
    const std::string longName = "عبد الرحمن بن محمد بن عبد العزيز الهاشمي القرشي";
    const std::string longEmail = "abdulrahman.mohammed.alhashimi.alqurashi@example.com";
    struct Case {
        std::string name;
        std::string email;
        std::string expectedName;  // what the server stores for a new user
        std::string expectedEmail;
    };
    // The expected values show what a Facebook token gives up to stay within its limit. In the
    // second case the doubled email is dropped and the name kept; in the third the doubled name is
    // too long as well, and both are gone.
    const std::vector<Case> cases = {
        {"سارة", "s@x.io", "سارة", "s@x.io"},
        {"سارة", longEmail + longEmail, "سارة", ""},
        {longName + longName, longEmail, "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        // A new sub for each case, because the expected name and email are those stored when a
        // user is created.
        const std::string sub = "fb-long-" + std::to_string(n++);
        const std::string facebook = MintDemoToken(providerSecret, "facebook", sub, c.name, c.email, Now() + 60);
        EXPECT_LE(facebook.size(), 256u);
        const std::string session = SessionFromLoginReply(PostLogin("facebook", {{"fbtoken", facebook}}));
        ASSERT_FALSE(session.empty());
        auto profile = Profile(session);
        EXPECT_EQ(profile["name"], c.expectedName);
        EXPECT_EQ(profile["email"], c.expectedEmail);

        const std::string google = MintDemoToken(providerSecret, "google", "g-" + sub, c.name, c.email, Now() + 60);
        EXPECT_GT(google.size(), 256u);
        // Google tokens have no upper limit here, so even the doubled name arrives whole.
        EXPECT_EQ(Profile(SessionFromLoginReply(PostLogin("google", {{"gtoken", google}})))["name"], c.name);
    }
}

TEST_F(LoginTest, MultipartPartsMayCarryTheirOwnHeaders)
{
    // Form builders write the part headers in their own spelling and add a length.
    const std::string token = Mint("google", "g-2001");
    const std::string boundary = "mpX7d2c0b0a9f1e8";
    struct Case {
        std::string name;
        std::string partHeaders;
    };
    // The first case puts the type before the disposition and adds a length; the second differs in
    // the small d of Content-disposition. The field name has to be found in both.
    const std::vector<Case> cases = {
        {"type, disposition, length",
            "Content-Type: text/plain; charset=utf-8\r\nContent-Disposition: form-data; name=\"gtoken\"\r\n"
            "Content-Length: " + std::to_string(token.size()) + "\r\n"},
        {"lower-case disposition", "Content-Type: text/plain; encoding=utf-8\r\nContent-disposition: form-data; name=\"gtoken\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is put together by hand because a client's own form builder would choose the
        // part headers. Each partHeaders ends in a line break, so the extra one after it forms the
        // blank line that separates headers from content. The plain cc part that follows shows
        // that reading goes on correctly after the unusual part.
        const std::string body = "--" + boundary + "\r\n" + c.partHeaders + "\r\n" + token + "\r\n--" + boundary + "\r\n"
            + "Content-Disposition: form-data; name=\"cc\"\r\n\r\nEG\r\n--" + boundary + "--\r\n";
        auto client = Client();
        auto result = client.Post("/api/auth/glogin", body, ("multipart/form-data; boundary=" + boundary).c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_FALSE(SessionFromLoginReply(result).empty());
    }
}
