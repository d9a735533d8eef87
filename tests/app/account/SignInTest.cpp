/*
 * Follows sign-in from the start of the app to the server's login reply, and sign-out back from
 * it, for both Facebook and Google. The scene's simulated providers hand out tokens, the
 * controller posts them to the provider's login address, and a readable reply saves the session
 * and sends the profile request. Provider results and server replies arrive only when a frame
 * runs, so each Frame call moves the flow on by a step, and checks made before it see the waiting
 * state. Failures are sorted by whether they happen before the server login, which leaves the home
 * sections alone, or in its reply, which makes them load.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/DemoIdentityToken.h"
#include "tests/app/account/AccountTestScene.h"

namespace {

// The scene is a base class, so a test uses its members directly, and gtest builds a new one for
// each test. Tables whose rows each need a fresh start use plain TEST and create a scene inside
// the loop instead.
class SignInTest : public ::testing::Test, public AccountTestScene {};

// Keeps the order of the form and any repeated name, so comparing the result checks which fields
// were sent, how often and in what order.
std::vector<std::string> FieldNames(const HttpRequest& request) {
    std::vector<std::string> names;
    for (const auto& field : ScriptedHttpClient::FormFields(request)) names.push_back(field.name);
    return names;
}

TEST_F(SignInTest, StartWithFacebookSessionSignsInWithoutATouch) {
    // The session, push token and country are put in place before Start, because the start-up
    // steps act on them without any call from the test.
    facebook.SetSession(true);
    settings.SetString("firebase.token", "push-1");
    settings.SetString("country", "SA");
    Start();
    EXPECT_TRUE(LoaderShown());
    EXPECT_TRUE(BlockerShown());
    EXPECT_EQ(http.Count("/api/auth/fblogin"), 0u) << "waits for Facebook's set-up";
    Frame();  // set-up completes, the token refresh is asked for
    Frame();  // the refresh result arrives
    ASSERT_EQ(http.Count("/api/auth/fblogin"), 1u);
    const HttpRequest& login = *http.Find("/api/auth/fblogin");
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.url, std::string(testApiBase) + "/api/auth/fblogin");
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(login, "Authorization").has_value());
    // No "ref" field appears because no "rfb" value is stored; the form carries only what the app
    // has.
    EXPECT_EQ(FieldNames(login), (std::vector<std::string>{"fbtoken", "cc", "did"}));
    EXPECT_EQ(ScriptedHttpClient::FormValue(login, "fbtoken"), facebook.CurrentAccessToken()->tokenString);
    EXPECT_EQ(ScriptedHttpClient::FormValue(login, "did"), "push-1");
    EXPECT_EQ(ScriptedHttpClient::FormValue(login, "cc"), "SA");
    EXPECT_EQ(CountCalls("facebook.ActivateApp"), 1u);

    http.Respond("/api/auth/fblogin", 200, LoginReply("session-abc"));
    Frame();
    EXPECT_EQ(ClientManager::Session, "session-abc");
    ASSERT_EQ(http.Count("/api/profile"), 1u);
    const HttpRequest& profile = *http.Find("/api/profile");
    EXPECT_EQ(profile.method, "GET");
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(profile, "Authorization"), "Bearer session-abc");
    // The saved session alone does not count as signed in: the flag waits for the profile reply
    // below.
    EXPECT_FALSE(userAuthenticated.BoolVar()) << "signed in only once the profile is read";
    EXPECT_TRUE(LoaderShown() && BlockerShown()) << "both stay through the refresh, the login and the profile request";

    http.Respond("/api/profile", 200, ProfileReply());
    Frame();
    EXPECT_TRUE(userAuthenticated.BoolVar());
    EXPECT_EQ(userData.Id(), "1001");
    EXPECT_EQ(CurrentScreen(), "Home");
    EXPECT_TRUE(homeScreen->ActiveSelf());
    EXPECT_TRUE(LoaderShown()) << "the home screen's own loading shows the loader again";
    EXPECT_EQ(HomeSectionRequests(), 3u) << "the home screen opened loads its sections";
    // The loader shown now belongs to the three list requests, and only their replies take it and
    // the blocker away.
    AnswerHomeSections();
    EXPECT_FALSE(LoaderShown());
    EXPECT_FALSE(BlockerShown());
    EXPECT_TRUE(Toasts().empty()) << (Toasts().empty() ? "" : Toasts().front());
}

TEST_F(SignInTest, StartWithoutFacebookSessionStaysSignedOutAndOpensTheAppLaunchPlacement) {
    userAuthenticated.BoolVar(true);  // the come-alive step clears it
    Start();
    EXPECT_FALSE(userAuthenticated.BoolVar());
    // Nothing opens during Start itself; the placement waits for Facebook's set-up, which
    // completes in the first frames.
    EXPECT_EQ(AppLaunchOpenings(), 0u);
    Frames(3);
    // The shared path prefix covers the login addresses of both providers.
    EXPECT_EQ(http.Count("/api/auth/"), 0u);
    EXPECT_EQ(CountCalls("facebook.RefreshCurrentAccessToken"), 0u);
    EXPECT_EQ(AppLaunchOpenings(), 1u);
    EXPECT_FALSE(userAuthenticated.BoolVar());
    EXPECT_TRUE(Toasts().empty()) << (Toasts().empty() ? "" : Toasts().front());
}

// Facebook Login set up before the controller comes alive (as after a scene reload):
// no set-up completion comes, and the start-up goes on without it.
TEST(SignInAlreadySetUpTest, StartUpEndsAsAfterTheSetUp) {
    for (const bool session : {false, true}) {
        SCOPED_TRACE(session ? "with a Facebook session" : "without a Facebook session");
        AccountTestScene t;
        // The test does the set-up itself. The scene's completion pump is registered only in
        // Start, so the result has to be delivered by hand here.
        t.facebook.Init(nullptr, nullptr);
        t.facebook.DeliverCompletions();
        ASSERT_TRUE(t.facebook.IsInitialized());
        t.facebook.SetSession(session);
        t.Start();
        EXPECT_TRUE(t.LoaderShown());
        EXPECT_TRUE(t.BlockerShown());
        // Enough frames for the token refresh to be asked for and answered when there is a
        // session, and for the start-up to finish when there is none.
        t.Frames(3);
        // The single call counted is the test's own from before Start.
        EXPECT_EQ(t.facebook.InitCalls(), 1) << "not set up a second time";
        EXPECT_EQ(t.CountCalls("facebook.ActivateApp"), 1u);
        if (!session) {
            // The home lists load behind the login screen; their replies hide the loader.
            t.AnswerHomeSections();
            EXPECT_FALSE(t.LoaderShown());
            EXPECT_FALSE(t.BlockerShown());
            EXPECT_EQ(t.HomeSectionRequests(), 3u);
            EXPECT_EQ(t.AppLaunchOpenings(), 1u);
            continue;
        }
        // Signed in without a touch: the loader stays through the login and the profile.
        ASSERT_EQ(t.http.Count("/api/auth/fblogin"), 1u);
        t.http.Respond("/api/auth/fblogin", 200, LoginReply("session-r"));
        t.Frame();
        t.http.Respond("/api/profile", 200, ProfileReply());
        t.Frame();
        EXPECT_TRUE(t.userAuthenticated.BoolVar());
        EXPECT_EQ(t.CurrentScreen(), "Home");
        t.AnswerHomeSections();
        EXPECT_FALSE(t.LoaderShown());
        EXPECT_FALSE(t.BlockerShown());
    }
}

// Calls the refresh callback directly, with an error and no token, while Facebook still reports a
// session. Nothing can be posted without a token, so the user must get the sign-in failure text at
// once and have the loader and blocker removed; no frame runs in between.
TEST_F(SignInTest, RefreshWithoutATokenWhileStillLoggedInFailsAsAnUnsendableLogin) {
    facebook.SetSession(true);
    Start();
    controller->RefreshCallback(FacebookRefreshResult{std::nullopt, "refresh failed"});
    EXPECT_EQ(http.Count("/api/auth/fblogin"), 0u);
    EXPECT_EQ(Toasts(), std::vector<std::string>{signInFailureText});
    EXPECT_FALSE(LoaderShown()) << "the user is not left behind the input blocker";
    EXPECT_FALSE(BlockerShown());
}

// A login without a stored push token leaves out "did", and the app remembers that it owes the
// token. It then keeps looking while frames run and sends the token on its own once it is stored.
TEST_F(SignInTest, LoginWithoutAPushTokenOwesItAndSendsItOnceItExists) {
    StartSettled();
    controller->FacebookLogin();
    Frame();
    ASSERT_EQ(http.Count("/api/auth/fblogin"), 1u);
    EXPECT_FALSE(ScriptedHttpClient::FormValue(*http.Find("/api/auth/fblogin"), "did").has_value());
    http.Respond("/api/auth/fblogin", 200, LoginReply("s-1"));
    // The first of these frames delivers the login reply and saves the session; the others show
    // that a session without a push token sends no update.
    Frames(3);
    EXPECT_EQ(http.Count("/api/auth/updateDeviceToken"), 0u);
    settings.SetString("firebase.token", "push-late");
    // The profile request is still unanswered here, so the update goes out on the session alone,
    // before the user counts as signed in.
    Frames(3);
    ASSERT_EQ(http.Count("/api/auth/updateDeviceToken"), 1u);
    const HttpRequest& update = *http.Find("/api/auth/updateDeviceToken");
    EXPECT_EQ(ScriptedHttpClient::FormValue(update, "did"), "push-late");
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(update, "Authorization"), "Bearer s-1");
}

TEST_F(SignInTest, SessionGoneBeforeTheRefreshEndsTakesTheNoSessionPath) {
    facebook.SetSession(true);
    Start();
    Frame();  // refresh asked
    // The session ends after the refresh was asked for and before its result is delivered. The app
    // has to look at the session again when the result arrives, and then goes on as if there had
    // been none at start-up.
    facebook.SetSession(false);
    Frame();
    EXPECT_EQ(http.Count("/api/auth/fblogin"), 0u);
    EXPECT_EQ(AppLaunchOpenings(), 1u);
}

// The login form depends on the provider and on what is stored, and each row lists the exact
// fields in order. The push token is owed in just those rows that store none.
TEST(SignInFormTest, LoginFormPerProviderAndStoredState) {
    struct Case {
        const char* name;
        LoginProvider provider;
        std::map<std::string, std::string> stored;
        std::vector<std::string> fields;
        bool tokenOwed;
        std::string geolocation = R"({"country":""})";  // the reply at this start, if asked
    };
    // Empty values are not treated alike: an empty country is left out of the form, while an empty
    // referrer is still sent as "ref". A country detected at this start is used only if none was
    // stored, so with "EG" stored and "JO" detected the form carries "EG".
    const Case cases[] = {
        {"facebook, nothing stored", LoginProvider::facebook, {}, {"fbtoken"}, true},
        {"facebook, all stored", LoginProvider::facebook,
         {{"country", "EG"}, {"rfb", "77"}, {"firebase.token", "push-9"}}, {"fbtoken", "cc", "ref", "did"}, false},
        {"facebook, empty country and empty referrer", LoginProvider::facebook,
         {{"country", ""}, {"rfb", ""}, {"firebase.token", "push-9"}}, {"fbtoken", "ref", "did"}, false},
        {"google, nothing stored", LoginProvider::google, {}, {"gtoken"}, true},
        {"google, country and push token", LoginProvider::google,
         {{"country", "MA"}, {"firebase.token", "push-2"}}, {"gtoken", "cc", "did"}, false},
        {"google, referrer only", LoginProvider::google, {{"rfb", "5"}}, {"gtoken", "ref"}, true},
        {"facebook, country detected at this start", LoginProvider::facebook, {{"firebase.token", "p"}},
         {"fbtoken", "cc", "did"}, false, R"({"country":"JO"})"},
        {"stored country wins over a new detection", LoginProvider::google, {{"country", "EG"}},
         {"gtoken", "cc"}, true, R"({"country":"JO"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTestScene t;
        // Stored before the start, so that the start-up steps already see the country and push
        // token of the row.
        for (const auto& [key, value] : c.stored) t.settings.SetString(key, value);
        t.StartSettled(c.geolocation);
        if (c.provider == LoginProvider::facebook) t.controller->FacebookLogin();
        else t.controller->GoogleLogin();
        t.Frame();
        const char* path = c.provider == LoginProvider::facebook ? "/api/auth/fblogin" : "/api/auth/glogin";
        // Counts both providers' addresses at once, so a login that also went to the other
        // provider would fail here.
        ASSERT_EQ(t.http.Count("/api/auth/"), 1u);
        const HttpRequest* login = t.http.Find(path);
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->method, "POST");
        EXPECT_EQ(login->url, std::string(testApiBase) + path);
        EXPECT_FALSE(ScriptedHttpClient::HeaderValue(*login, "Authorization").has_value());
        EXPECT_EQ(FieldNames(*login), c.fields);
        EXPECT_EQ(ClientManager::Instance().updateFirebaseTokenLater, c.tokenOwed);
        for (const char* key : {"rfb", "firebase.token", "country"}) {
            const char* field = key == std::string("rfb") ? "ref" : key == std::string("country") ? "cc" : "did";
            // Only non-empty stored values are compared here; whether an empty one is sent at all
            // was settled by the field list above.
            if (c.stored.count(key) && !c.stored.at(key).empty()) {
                EXPECT_EQ(ScriptedHttpClient::FormValue(*login, field), c.stored.at(key)) << field;
            }
        }
        if (!c.stored.count("country") && c.geolocation.find("JO") != std::string::npos) {
            EXPECT_EQ(ScriptedHttpClient::FormValue(*login, "cc"), "JO");
        }

        // Facebook's token fits a URL-encoded form; Google's id token sends the form multipart.
        EXPECT_EQ(login->multipart, c.provider == LoginProvider::google);
        const bool isFacebook = c.provider == LoginProvider::facebook;
        const auto token = ScriptedHttpClient::FormValue(*login, isFacebook ? "fbtoken" : "gtoken");
        ASSERT_TRUE(token.has_value());
        // The simulated providers sign their tokens with the secret the scene gave them, so
        // verifying with the same secret shows that the form carried the token unaltered. The
        // issuer and subject then show that it came from the right provider and account.
        auto claims = DemoIdentityToken::Verify(testProviderSecret, *token);
        ASSERT_TRUE(claims.has_value());
        EXPECT_EQ((*claims)["iss"], isFacebook ? "demo-facebook" : "demo-google");
        EXPECT_EQ((*claims)["sub"], isFacebook ? "fb-1001" : "g-2001");
        EXPECT_EQ(t.controller->GetProvider(), isFacebook ? "facebook" : "google");
    }
}

// Each operation installs its own settings with Google, differing in the games option and the id
// token, while the controller's own configuration must stay as it was. If an operation changed
// that copy, the games options would leak into the next ordinary sign-in.
TEST_F(SignInTest, GoogleOperationsInstallTheConfigurationWithTheirTwoOptions) {
    StartSettled();
    EXPECT_TRUE(controller->configuration.requestEmail);
    EXPECT_TRUE(controller->configuration.requestIdToken);
    EXPECT_EQ(controller->configuration.webClientId, "web-client-id.test");
    struct Case {
        void (UserAuthenticationController::*operation)();
        bool games;
        bool idToken;
    };
    // The games sign-in comes last, so the check after the loop would notice if its options had
    // stayed in the controller's copy.
    for (const Case& c : {Case{&UserAuthenticationController::OnSignIn, false, true},
                          Case{&UserAuthenticationController::OnSignInSilently, false, true},
                          Case{&UserAuthenticationController::OnGamesSignIn, true, false}}) {
        (controller->*c.operation)();
        EXPECT_EQ(google.InstalledConfiguration().useGameSignIn, c.games);
        EXPECT_EQ(google.InstalledConfiguration().requestIdToken, c.idToken);
        EXPECT_TRUE(google.InstalledConfiguration().requestEmail);
        EXPECT_EQ(google.InstalledConfiguration().webClientId, "web-client-id.test");
        // Lets the sign-in just started deliver its result before the next operation begins.
        Frame();
    }
    EXPECT_FALSE(controller->configuration.useGameSignIn) << "the controller's own copy stays as built";
    EXPECT_TRUE(controller->configuration.requestIdToken);
}

// A silent sign-in has no account to use until an ordinary Google sign-in has succeeded, and fails
// with the usual text before that. Of the two login requests at the end, one is from GoogleLogin
// and one from the silent sign-in after it.
TEST_F(SignInTest, SilentSignInReusesTheLastGoogleAccount) {
    StartSettled();
    controller->OnSignInSilently();
    Frame();
    EXPECT_EQ(http.Count("/api/auth/glogin"), 0u);
    EXPECT_EQ(Toasts(), std::vector<std::string>{signInFailureText});

    controller->GoogleLogin();
    Frame();
    controller->OnSignInSilently();
    Frame();
    EXPECT_EQ(http.Count("/api/auth/glogin"), 2u);
}

// None of these rows gets as far as a server login. They differ in what they leave behind: a
// Facebook error clears the flag and opens the app-launch placement, a cancelled Facebook log-in
// does neither, and the Google rows show the failure text and leave the flag alone.
TEST(SignInFailureTest, FailureRowsBeforeTheServerLogin) {
    struct Case {
        const char* name;
        std::function<void(AccountTestScene&)> act;
        std::vector<std::string> toasts;
        bool flagAfter;  // the flag starts true to show what the row changes
        std::size_t appLaunches;
        bool loaderShown;
        // Rows that load the home sections show the loader again until the lists arrive.
    };
    const Case cases[] = {
        {"facebook reports an error",
         [](AccountTestScene& t) { t.facebook.SetLoginOutcome(FacebookLoginOutcome::error); t.controller->FacebookLogin(); },
         {}, false, 1, true},
        {"facebook log-in cancelled",
         [](AccountTestScene& t) { t.facebook.SetLoginOutcome(FacebookLoginOutcome::cancel); t.controller->FacebookLogin(); },
         {}, true, 0, true},
        {"facebook reports a login but has no token",
         [](AccountTestScene& t) { t.controller->AuthenticateWithFacebook(); }, {}, false, 0, false},
        {"google sign-in failed",
         [](AccountTestScene& t) { t.google.SetSignInOutcome(GoogleSignInOutcome::fail); t.controller->GoogleLogin(); },
         {signInFailureText}, true, 0, false},
        {"google sign-in cancelled",
         [](AccountTestScene& t) { t.google.SetSignInOutcome(GoogleSignInOutcome::cancel); t.controller->GoogleLogin(); },
         {signInFailureText}, true, 0, false},
        {"games sign-in brings no id token", [](AccountTestScene& t) { t.controller->OnGamesSignIn(); },
         {signInFailureText}, true, 0, false},
        {"server login cannot be built (no absolute address)",
         [](AccountTestScene& t) { ClientManager::apiPath = "http"; t.controller->GoogleLogin(); },
         {signInFailureText}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTestScene t;
        t.StartSettled();
        // Start-up has already opened the placement once and loaded the sections, so the row is
        // judged by the difference from here.
        const std::size_t launchesBefore = t.AppLaunchOpenings();
        const std::size_t sectionsBefore = t.HomeSectionRequests();
        // Has to come after StartSettled, because the controller clears the flag as it comes
        // alive.
        t.userAuthenticated.BoolVar(true);
        c.act(t);
        t.Frames(2);
        EXPECT_EQ(t.http.Count("/api/auth/"), 0u);
        EXPECT_EQ(t.Toasts(), c.toasts);
        EXPECT_EQ(t.userAuthenticated.BoolVar(), c.flagAfter);
        EXPECT_EQ(t.AppLaunchOpenings() - launchesBefore, c.appLaunches);
        EXPECT_EQ(t.LoaderShown(), c.loaderShown);
        EXPECT_FALSE(t.BlockerShown());
        EXPECT_EQ(t.HomeSectionRequests(), sectionsBefore) << "no row before the server login loads the home sections";
        EXPECT_EQ(t.CurrentScreen(), "Login");
    }
}

TEST(SignInFailureTest, UnreadableLoginReplyKeepsTheOldSessionAndShowsTheSignInFailure) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: the transfer failed
    };
    // The rows go through the reading of a reply step by step: the transfer, the outer JSON, its
    // data, the decoding, the decoded JSON, the result and the token in it. The other key in the
    // last row has 11 characters like the right one, so its length alone does not give it away.
    const Case cases[] = {
        {"no reply", std::nullopt},
        {"no JSON object", "<html>502</html>"},
        {"no data", R"({"message":"Success","status":1})"},
        {"data that does not decode", R"({"data":"12x"})"},
        {"upper-case X is no separator", R"({"data":"400X401"})"},
        {"decoded text is no JSON", R"({"data":")" + EncodeLoginPayload("not json") + R"("})"},
        {"no result", R"({"data":")" + EncodeLoginPayload(R"({"token":"t"})") + R"("})"},
        {"no token in result", R"({"data":")" + EncodeLoginPayload(R"({"result":{"user":1}})") + R"("})"},
        {"payload made with another key", R"({"data":")" + EncodeLoginPayload(R"({"result":{"token":"t"}})", "other-key!!") + R"("})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTestScene t;
        t.StartSettled();
        // Set after the start, since the scene's constructor has reset the session; it must
        // survive each unreadable reply.
        ClientManager::Session = "old-session";
        t.controller->FacebookLogin();
        t.Frame();
        ASSERT_EQ(t.http.Count("/api/auth/fblogin"), 1u);
        if (c.body) t.http.Respond("/api/auth/fblogin", 200, *c.body);
        else t.http.Fail("/api/auth/fblogin");
        // The reply is only queued at this point. The next frame delivers it, so this count is
        // still the one from before the failure.
        const std::size_t sectionsBefore = t.HomeSectionRequests();
        t.Frame();
        EXPECT_EQ(ClientManager::Session, "old-session");
        EXPECT_EQ(t.http.Count("/api/profile"), 0u);
        EXPECT_EQ(t.Toasts(), std::vector<std::string>{signInFailureText});
        EXPECT_FALSE(t.userAuthenticated.BoolVar());
        EXPECT_EQ(t.HomeSectionRequests(), sectionsBefore + 3) << "the home sections load";
        t.AnswerHomeSections();
        EXPECT_FALSE(t.LoaderShown());
        EXPECT_EQ(t.CurrentScreen(), "Login");
    }
}

// A readable payload counts even with status 500: the session is saved and the profile asked for.
// The status is not used to reject a login reply.
TEST_F(SignInTest, LoginReplyIsReadWhateverTheStatus) {
    StartSettled();
    controller->FacebookLogin();
    Frame();
    http.Respond("/api/auth/fblogin", 500, LoginReply("s-500"));
    Frame();
    EXPECT_EQ(ClientManager::Session, "s-500");
    EXPECT_EQ(http.Count("/api/profile"), 1u);
}

TEST_F(SignInTest, OverlappingSignInsEachHandledTheLastTokenSavedWins) {
    StartSettled();
    controller->FacebookLogin();
    controller->GoogleLogin();
    Frame();
    ASSERT_EQ(http.Count("/api/auth/"), 2u);
    // Google is answered first although Facebook asked first. The Facebook session is the one that
    // stays, so the order of the replies decides, not the order of the requests, and each reply
    // sends a profile request of its own.
    http.Respond("/api/auth/glogin", 200, LoginReply("google-session"));
    http.Respond("/api/auth/fblogin", 200, LoginReply("facebook-session"));
    Frame();
    EXPECT_EQ(ClientManager::Session, "facebook-session");
    EXPECT_EQ(http.Count("/api/profile"), 2u);
}

TEST_F(SignInTest, SetProviderTakesOnlyTheExactWordGoogle) {
    StartSettled();
    struct Case {
        const char* name;
        const char* expected;
    };
    for (const Case& c : {Case{"google", "google"}, Case{"Google", "facebook"}, Case{"facebook", "facebook"},
                          Case{"", "facebook"}, Case{"google ", "facebook"}}) {
        // Starts each row from "google", so an expected "facebook" shows that the word under test
        // really switched the provider and was not just ignored. Case and a trailing space both
        // matter.
        controller->SetProvider("google");
        controller->SetProvider(c.name);
        EXPECT_EQ(controller->GetProvider(), c.expected) << c.name;
    }
}

TEST_F(SignInTest, FacebookScreensStopTheClockWhileTheyCoverTheApp) {
    StartSettled();
    EXPECT_EQ(engine.Time().TimeScale(), 1);
    controller->FacebookLogin();
    EXPECT_EQ(engine.Time().TimeScale(), 0);
    // The result arrives even though game time stands still, because frames and their completions
    // go on at time scale 0; it is the result that starts the clock again.
    Frame();
    EXPECT_EQ(engine.Time().TimeScale(), 1);
}

TEST_F(SignInTest, SignOutOfEachProvider) {
    StartSettled();
    facebook.SetSession(true);
    controller->FacebookLogin();
    Frame();
    // The login request is left unanswered, so the session, flag and user id are set by hand to
    // stand for a finished sign-in.
    ClientManager::Session = "s";
    userAuthenticated.BoolVar(true);
    userData.Id("1001");
    controller->LogOut();
    EXPECT_EQ(CurrentScreen(), "Login");
    EXPECT_EQ(Toasts(), std::vector<std::string>{"عليك تسجيل الدخول اولا"});
    EXPECT_FALSE(LoaderShown()) << "the navigation's refusal hides the loader";
    EXPECT_FALSE(facebook.IsLoggedIn());
    EXPECT_FALSE(userAuthenticated.BoolVar());
    EXPECT_EQ(ClientManager::Session, "");
    EXPECT_EQ(userData.Id(), "1001") << "the record keeps the last user's values";
    EXPECT_EQ(google.SignOutCalls(), 0);
    // The server is asked to end the session the app no longer holds.
    const HttpRequest* ended = http.FindLast("/api/auth/logout");
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->method, "POST");
    EXPECT_EQ(ended->url, ClientManager::apiPath + "/api/auth/logout");
    std::vector<std::string> authorizations;
    // Gathers every Authorization header, so a second one would be noticed. The value must be the
    // token held before sign-out, although the app's own copy is already empty by now.
    for (const auto& [name, value] : ended->headers)
        if (name == "Authorization") authorizations.push_back(value);
    EXPECT_EQ(authorizations, std::vector<std::string>{"Bearer s"});
    http.Respond("/api/auth/logout", 401, R"({"message":"x","status":0})");
    Frame();
    EXPECT_EQ(Toasts(), std::vector<std::string>{"عليك تسجيل الدخول اولا"}) << "whatever the server says, sign-out shows nothing more";
    // Taken after the first sign-out, so the next one can be shown to send nothing at all.
    const std::size_t sent = http.Requests().size();

    controller->SetProvider("google");
    // Facebook gets a session again although the provider is now Google, to show that LogOut signs
    // out only the chosen provider and leaves the other session standing.
    facebook.SetSession(true);
    controller->LogOut();
    EXPECT_EQ(google.SignOutCalls(), 1);
    EXPECT_TRUE(facebook.IsLoggedIn());
    EXPECT_EQ(http.Requests().size(), sent) << "no session held, none to end";

    // Disconnecting is a separate call to Google and does not sign out as well, so the sign-out
    // count stays at 1.
    controller->OnDisconnect();
    EXPECT_EQ(google.DisconnectCalls(), 1);
    EXPECT_EQ(google.SignOutCalls(), 1);
}

}  // namespace
