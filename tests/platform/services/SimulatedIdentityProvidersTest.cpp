/*
 * Tests the simulated Facebook and Google sign-ins together with the signed demo tokens they hand
 * out. Requests to the simulators finish in two steps: the call queues its result, and
 * DeliverCompletions later runs the callback, so a test sees nothing before that delivery. Tokens
 * are minted with a secret given to the simulator, and the tests verify them with the same secret
 * to read the claims. Outcomes, accounts and sessions are set beforehand through setters, which
 * makes each run repeatable.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/services/DemoIdentityToken.h"
#include "platform/services/SimulatedFacebookLogin.h"
#include "platform/services/SimulatedGoogleSignIn.h"

namespace {

const std::string secret = "test-provider-secret";

// Header and claims of a token, decoded without trusting it.
nlohmann::json Part(const std::string& token, int index) {
    std::size_t begin = 0;
    for (int i = 0; i < index; ++i) begin = token.find('.', begin) + 1;
    const std::size_t end = token.find('.', begin);
    auto bytes = DemoIdentityToken::DecodeBase64Url(token.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    EXPECT_TRUE(bytes.has_value());
    return nlohmann::json::parse(bytes.value_or("{}"));
}

TEST(DemoIdentityTokenTest, SignsHeaderAndClaimsWithTheSecret) {
    // An expiry of 99 seconds after 1970 is long past, yet Verify below returns the claims. It
    // checks the signature only, so judging the expiry is left to its callers.
    const std::string token = DemoIdentityToken::Mint(secret, {{"iss", "demo-facebook"}, {"sub", "fb-1"}, {"exp", 99}});
    EXPECT_EQ(Part(token, 0), nlohmann::json({{"alg", "HS256"}, {"typ", "JWT"}}));
    const auto claims = DemoIdentityToken::Verify(secret, token);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ((*claims)["sub"], "fb-1");
    EXPECT_FALSE(DemoIdentityToken::Verify("another-secret", token).has_value());

    std::string tampered = token;
    // Changes one bit in the second character of the claims while the signature stays as it was,
    // so the two no longer belong together.
    tampered[token.find('.') + 2] ^= 1;
    EXPECT_FALSE(DemoIdentityToken::Verify(secret, tampered).has_value());
    EXPECT_EQ(token.find('='), std::string::npos) << "base64url without padding";
}

TEST(DemoIdentityTokenTest, Base64UrlRoundTripsEveryLength) {
    std::string bytes;
    // Lengths 0 to 39 cover all three remainders of a division by 3, which decide how the last
    // group is encoded. The step of 37 from 200 wraps around and gives bytes above and below 128.
    for (int n = 0; n < 40; ++n) {
        const std::string text = DemoIdentityToken::Base64Url(bytes);
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(DemoIdentityToken::DecodeBase64Url(text), bytes) << n;
        bytes.push_back(static_cast<char>(n * 37 + 200));
    }
    EXPECT_FALSE(DemoIdentityToken::DecodeBase64Url("ab+c").has_value());
    // Five characters leave one over after a group of four. Its 6 bits cannot fill a byte, so no
    // input encodes to this length.
    EXPECT_FALSE(DemoIdentityToken::DecodeBase64Url("abcde").has_value());
}

TEST(SimulatedFacebookLoginTest, SetUpCompletesAtTheNextDeliveryAndCoversTheAppAroundLogIn) {
    SimulatedFacebookLogin facebook(secret);
    std::vector<std::string> events;
    // Init takes one callback for the finished setup and one that reports whether the app is
    // visible: false while the login covers it, true when it is back.
    facebook.Init([&] { events.push_back("ready"); }, [&](bool shown) { events.push_back(shown ? "shown" : "covered"); });
    EXPECT_FALSE(facebook.IsInitialized());
    EXPECT_TRUE(events.empty());
    facebook.DeliverCompletions();
    EXPECT_TRUE(facebook.IsInitialized());

    facebook.LogInWithReadPermissions({"public_profile", "email"}, [&](const FacebookLoginResult& r) {
        events.push_back(r.error ? "error" : "result");
    });
    // "covered" is reported within the login call itself, before any delivery, so an app can pause
    // at once.
    EXPECT_EQ(events, (std::vector<std::string>{"ready", "covered"}));
    facebook.DeliverCompletions();
    // The app is shown again before the result arrives, so the result callback already runs in a
    // visible app.
    EXPECT_EQ(events, (std::vector<std::string>{"ready", "covered", "shown", "result"}));
    EXPECT_EQ(facebook.LastPermissions(), (std::vector<std::string>{"public_profile", "email"}));
}

TEST(SimulatedFacebookLoginTest, LogInOutcomesAsScripted) {
    struct Case {
        FacebookLoginOutcome outcome;
        bool error;
        bool loggedIn;
    };
    // A cancelled login is not an error: it brings a result without an error and without a
    // session. Code that checks only the error would take it for a success, so the login state has
    // to be asked as well.
    for (const Case& c : {Case{FacebookLoginOutcome::ok, false, true}, Case{FacebookLoginOutcome::cancel, false, false},
                          Case{FacebookLoginOutcome::error, true, false}}) {
        SimulatedFacebookLogin facebook(secret);
        facebook.SetLoginOutcome(c.outcome);
        std::optional<FacebookLoginResult> result;
        facebook.LogInWithReadPermissions({"email"}, [&](const FacebookLoginResult& r) { result = r; });
        facebook.DeliverCompletions();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->error.has_value(), c.error);
        EXPECT_EQ(facebook.IsLoggedIn(), c.loggedIn);
        EXPECT_EQ(facebook.CurrentAccessToken().has_value(), c.loggedIn);
    }
}

TEST(SimulatedFacebookLoginTest, AccessTokenNamesTheAccountAndFitsAUrlEncodedForm) {
    SimulatedFacebookLogin facebook(secret);
    // Sets up a session directly, with no login, callback or delivery needed.
    facebook.SetSession(true);
    ASSERT_TRUE(facebook.CurrentAccessToken().has_value());
    std::string token = facebook.CurrentAccessToken()->tokenString;
    auto claims = DemoIdentityToken::Verify(secret, token);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ((*claims)["iss"], "demo-facebook");
    EXPECT_EQ((*claims)["sub"], "fb-1001");
    EXPECT_GT((*claims)["exp"].get<std::int64_t>(), DemoIdentityToken::NowSeconds());
    EXPECT_LE(token.size(), 256u);

    // Even an account with long texts keeps the token within 256 characters.
    facebook.SetAccount(SimulatedIdentity{"fb-1002", std::string(200, 'n'), std::string(200, 'e') + "@x"});
    // The session is set again after the change of account, and the token read next names the new
    // one.
    facebook.SetSession(true);
    token = facebook.CurrentAccessToken()->tokenString;
    EXPECT_LE(token.size(), 256u);
    EXPECT_EQ((*DemoIdentityToken::Verify(secret, token))["sub"], "fb-1002");

    facebook.LogOut();
    EXPECT_FALSE(facebook.IsLoggedIn());
}

TEST(SimulatedFacebookLoginTest, RefreshGivesANewTokenOnlyWithASession) {
    SimulatedFacebookLogin facebook(secret);
    std::optional<FacebookRefreshResult> result;
    // Without a session the callback still runs, but its result has no token. A caller waiting for
    // the answer is therefore not left hanging.
    facebook.RefreshCurrentAccessToken([&](const FacebookRefreshResult& r) { result = r; });
    facebook.DeliverCompletions();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->accessToken.has_value());

    facebook.SetAccount("fb-1002");
    facebook.SetSession(true);
    // Cleared so that the check before the delivery cannot be met by the result of the first
    // refresh.
    result.reset();
    facebook.RefreshCurrentAccessToken([&](const FacebookRefreshResult& r) { result = r; });
    EXPECT_FALSE(result.has_value()) << "finishes at the next delivery";
    facebook.DeliverCompletions();
    ASSERT_TRUE(result && result->accessToken);
    // The refreshed token also becomes the current one, so both ways of reading it agree.
    EXPECT_EQ(result->accessToken->tokenString, facebook.CurrentAccessToken()->tokenString);
    EXPECT_EQ((*DemoIdentityToken::Verify(secret, result->accessToken->tokenString))["sub"], "fb-1002");
}

TEST(SimulatedGoogleSignInTest, IdTokenIsSignedAndLongerThan256) {
    SimulatedGoogleSignIn google(secret);
    GoogleSignInConfiguration config;
    config.webClientId = "client-1";
    config.requestIdToken = true;
    config.requestEmail = true;
    // The configuration is installed before SignIn: the request for an ID token and the client id
    // decide what the result contains.
    google.SetConfiguration(config);
    std::optional<GoogleSignInResult> result;
    google.SignIn([&](const GoogleSignInResult& r) { result = r; });
    EXPECT_FALSE(result.has_value());
    google.DeliverCompletions();
    ASSERT_TRUE(result && result->user && result->user->idToken);
    EXPECT_EQ(result->status, GoogleSignInStatus::succeeded);
    const std::string& token = *result->user->idToken;
    // Unlike the Facebook token, this one must exceed 256 characters, so code that holds ID tokens
    // cannot rely on that bound.
    EXPECT_GT(token.size(), 256u);
    auto claims = DemoIdentityToken::Verify(secret, token);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ((*claims)["iss"], "demo-google");
    EXPECT_EQ((*claims)["sub"], "g-2001");
    // The audience is the configured web client id, which a server compares with its own.
    EXPECT_EQ((*claims)["aud"], "client-1");
    EXPECT_TRUE(claims->contains("nonce"));
}

TEST(SimulatedGoogleSignInTest, OutcomesAndTheInstalledConfiguration) {
    struct Case {
        GoogleSignInOutcome outcome;
        bool requestIdToken;
        bool games;
        GoogleSignInStatus status;
        bool token;
    };
    // The second case leaves out the ID token and still succeeds, so success alone does not
    // promise a token. Cancelled and failed sign-ins carry none, even though it was requested.
    const Case cases[] = {
        {GoogleSignInOutcome::ok, true, false, GoogleSignInStatus::succeeded, true},
        {GoogleSignInOutcome::ok, false, true, GoogleSignInStatus::succeeded, false},
        {GoogleSignInOutcome::cancel, true, false, GoogleSignInStatus::cancelled, false},
        {GoogleSignInOutcome::fail, true, false, GoogleSignInStatus::failed, false},
    };
    for (const Case& c : cases) {
        SimulatedGoogleSignIn google(secret);
        google.SetSignInOutcome(c.outcome);
        GoogleSignInConfiguration config;
        config.requestIdToken = c.requestIdToken;
        config.useGameSignIn = c.games;
        google.SetConfiguration(config);
        std::optional<GoogleSignInResult> result;
        google.SignIn([&](const GoogleSignInResult& r) { result = r; });
        google.DeliverCompletions();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->status, c.status);
        // The user is tested first, because a cancelled or failed result may have none and must
        // not be dereferenced.
        EXPECT_EQ(result->user && result->user->idToken, c.token);
        EXPECT_EQ(google.InstalledConfiguration().useGameSignIn, c.games);
    }
}

TEST(SimulatedGoogleSignInTest, SilentSignInReusesOnlyAnAccountStillSignedIn) {
    SimulatedGoogleSignIn google(secret);
    GoogleSignInConfiguration config;
    config.requestIdToken = true;
    google.SetConfiguration(config);
    // Runs a silent sign-in through to its delivery and returns the result. If the callback did
    // not run, a default result comes back instead of an access to an empty optional.
    auto silent = [&] {
        std::optional<GoogleSignInResult> result;
        google.SignInSilently([&](const GoogleSignInResult& r) { result = r; });
        google.DeliverCompletions();
        return result.value_or(GoogleSignInResult{});
    };
    EXPECT_EQ(silent().status, GoogleSignInStatus::failed);
    // An empty callback is accepted; the sign-in matters here only for the account it leaves
    // signed in after the delivery.
    google.SignIn({});
    google.DeliverCompletions();
    EXPECT_EQ(silent().status, GoogleSignInStatus::succeeded);
    google.SignOut();
    EXPECT_EQ(silent().status, GoogleSignInStatus::failed);
    // Signing in again gives Disconnect an account to end. Otherwise the last check would pass
    // because of the earlier SignOut.
    google.SignIn({});
    google.DeliverCompletions();
    google.Disconnect();
    EXPECT_EQ(silent().status, GoogleSignInStatus::failed);
}

}  // namespace
