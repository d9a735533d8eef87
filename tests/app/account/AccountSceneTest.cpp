/*
 * Signs users in and out by tapping the scene's own buttons, then checks the requests, screens and
 * toasts that follow. Configure hands the app the simulated Facebook and Google providers and adds
 * a pump that delivers their results as frames run. After the start-up requests are settled, a
 * test alternates scripted HTTP replies with frames, since a reply has to be delivered before the
 * request that follows from it can be counted. The automatic sign-in test does not settle first,
 * because its sign-in begins with the scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/account/CountryCodeHelper.h"
#include "app/account/CountryFlags.h"
#include "app/account/EncDec.h"
#include "app/account/UserAuthenticationController.h"
#include "engine/ui/Dropdown.h"
#include "platform/services/SimulatedFacebookLogin.h"
#include "platform/services/SimulatedGoogleSignIn.h"
#include "tests/app/scene/AppSceneFixture.h"

namespace {

// The whole app scene with the simulated providers: taps on the scene's own buttons,
// through the pointer dispatch, sign the user in and out.
class AccountSceneTest : public AppSceneFixture {
protected:
    void SetUp() override {
        // Session and apiPath are static, so values left by one test would otherwise carry over
        // into the next.
        ClientManager::Session.reset();
        ClientManager::apiPath = "http";
    }

    void Configure(AppServices& s) override {
        s.facebook = &facebook;
        s.google = &google;
        s.config.geolocationHost = "geo.test";
        s.config.loginPayloadKey = "k3yOfEleven";
        s.config.googleWebClientId = "web-client.test";
        engine.AddCompletionPump([this] {
            facebook.DeliverCompletions();
            google.DeliverCompletions();
        });
    }

    // The token travels inside JSON encrypted with the key that Configure sets as loginPayloadKey,
    // so the two literals have to change together.
    std::string LoginReply(const std::string& session) {
        return R"({"data":")" + EncDec::Encrypt(R"({"result":{"token":")" + session + R"("}})", "k3yOfEleven") + R"("})";
    }

    void AnswerAll(const std::string& urlPart, const std::string& body) {
        while (http.FindUnanswered(urlPart)) http.Respond(urlPart, 200, body);
        // Delivers the replies queued above. It runs even when nothing matched, and requests sent
        // during this frame stay unanswered.
        engine.RunFrame(frame);
    }

    // Frames until the start-up settles: Facebook set-up, country, home sections.
    void Settle() {
        engine.RunFrame(frame);
        AnswerAll("/json/", R"({"country":"SA"})");
        AnswerAll("/api/college/", R"({"data":[]})");
    }

    SimulatedFacebookLogin facebook{"secret"};
    SimulatedGoogleSignIn google{"secret"};
};

TEST_F(AccountSceneTest, FacebookButtonSignsInAndLandsOnHome) {
    BuildScene();
    Settle();
    EXPECT_FALSE(Shown("Loader"));
    EXPECT_FALSE(Shown("InputBlocker"));
    EXPECT_TRUE(Shown("LoginScreen"));
    EXPECT_EQ(settings.GetString("country"), "SA");

    Tap("FacebookLoginButton");
    engine.RunFrame(frame);
    ASSERT_EQ(http.Count("/api/auth/fblogin"), 1u);
    // The country from Settle's geolocation reply is expected to travel on into the sign-in form.
    EXPECT_EQ(ScriptedHttpClient::FormValue(*http.Find("/api/auth/fblogin"), "cc"), "SA");
    http.Respond("/api/auth/fblogin", 200, LoginReply("scene-session"));
    engine.RunFrame(frame);
    ASSERT_EQ(http.Count("/api/profile"), 1u);
    http.Respond("/api/profile", 200,
                 R"({"uid":"1001","name":"أحمد","email":"a@x","mobile":"+2010","avatar":"https://x/a.png","points":150})");
    engine.RunFrame(frame);
    EXPECT_TRUE(Shared().userAuthenticated.BoolVar());
    EXPECT_TRUE(Shown("HomeScreen"));
    EXPECT_FALSE(Shown("LoginScreen"));
    EXPECT_EQ(TextOf("HeaderTitle"), "الرئيسية");
    EXPECT_TRUE(system.toasts.empty());
}

TEST_F(AccountSceneTest, GoogleButtonSendsTheLongIdTokenMultipart) {
    BuildScene();
    Settle();
    Tap("GoogleLoginButton");
    engine.RunFrame(frame);
    // An ASSERT rather than an EXPECT, because the next line dereferences what Find returns.
    ASSERT_EQ(http.Count("/api/auth/glogin"), 1u);
    const HttpRequest& login = *http.Find("/api/auth/glogin");
    EXPECT_TRUE(login.multipart);
    // A missing field counts as length 0 and fails the check.
    EXPECT_GT(ScriptedHttpClient::FormValue(login, "gtoken").value_or("").size(), 256u);
    EXPECT_EQ(google.InstalledConfiguration().webClientId, "web-client.test");
}

TEST_F(AccountSceneTest, StartWithAFacebookSessionNeedsNoTouch) {
    // Set before the scene is built, because the loader is expected to be up as soon as BuildScene
    // returns.
    facebook.SetSession(true);
    BuildScene();
    EXPECT_TRUE(Shown("Loader"));
    EXPECT_TRUE(Shown("InputBlocker"));
    engine.RunFrame(frame);
    engine.RunFrame(frame);
    ASSERT_EQ(http.Count("/api/auth/fblogin"), 1u);
    // The first count also takes in the sharttext requests, so they are subtracted: one such
    // request and no lists gives 1 - 1 = 0.
    EXPECT_EQ(http.Count("/api/college/") - http.Count("/api/college/sharttext"), 0u)
        << "no home lists behind an automatic sign-in";
    http.Respond("/api/auth/fblogin", 200, LoginReply("auto-session"));
    engine.RunFrame(frame);
    http.Respond("/api/profile", 200,
                 R"({"uid":"1001","name":null,"email":null,"mobile":"+2010","avatar":null,"points":"120"})");
    engine.RunFrame(frame);
    EXPECT_TRUE(Shown("HomeScreen"));
    // A null name reads as the placeholder asking for one, and points sent as the string "120"
    // still give the number 120.
    EXPECT_EQ(Shared().userData.Name(), "اكتب اسمك");
    EXPECT_EQ(Shared().userData.CurrencyBalance(), 120);
}

TEST_F(AccountSceneTest, LogoutButtonOnTheProfileScreenLandsOnLoginWithItsToast) {
    BuildScene();
    Settle();
    SignIn();
    // Given a value first, so the empty Session checked below shows that logout cleared it.
    ClientManager::Session = "s";
    auto& controller = UserAuthenticationController::Instance();
    // Logout signs out of the provider named here, which is why Google's sign-out count is
    // expected to be 1.
    controller.SetProvider("google");
    Tap("ProfileButton");
    ASSERT_TRUE(Shown("ProfileScreen"));
    Tap("LogoutButton");
    EXPECT_TRUE(Shown("LoginScreen"));
    EXPECT_FALSE(Shown("ProfileScreen"));
    EXPECT_EQ(system.LastToast(), "عليك تسجيل الدخول اولا");
    EXPECT_FALSE(Shared().userAuthenticated.BoolVar());
    EXPECT_EQ(ClientManager::Session, "");
    EXPECT_EQ(google.SignOutCalls(), 1);
}

TEST_F(AccountSceneTest, CountryPickerHoldsEveryFlagAndSelectsTheReportedCountry) {
    BuildScene();
    Settle();
    Dropdown* picker = Named("CountryDropdown").GetComponent<Dropdown>();
    ASSERT_NE(picker, nullptr);
    // Stops the test on a mismatch, before front() is read from what might be an empty list.
    ASSERT_EQ(picker->Options().size(), CountryFlags::All().size());
    EXPECT_EQ(picker->Options().front().text, "EG");
    EXPECT_EQ(picker->Options().front().sprite, "flag_EG");
    EXPECT_EQ(CountryCodeHelper::Instance().GetCountryValue(), "SA");
}

}  // namespace
