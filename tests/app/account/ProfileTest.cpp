/*
 * Checks what the app does with the answer to the profile request that follows a sign-in: which
 * user fields get filled, whether the signed-in flag turns true, which screen opens, and which ad
 * and offerwall calls go out in what order. SignInUpToTheProfile brings a fresh scene to the point
 * where that request waits; the test then answers or fails it and runs a frame, because a scripted
 * reply reaches the app only through the scene's completion pump. The one test that makes the
 * request impossible to build walks the same steps by hand so it can change the address in
 * between. The session token and API address are static in ClientManager, and the scene's
 * constructor resets both, so a second scene in the same test starts signed out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/app/account/AccountTestScene.h"

namespace {

// Signs in with Facebook up to the profile request, which the test then answers.
void SignInUpToTheProfile(AccountTestScene& t) {
    // Start-up requests are settled first, so the home lists and the country lookup do not mix
    // with the sign-in. The first frame after FacebookLogin delivers Facebook's result and sends
    // the server login; the second delivers the login reply, which saves the session and sends the
    // profile request.
    t.StartSettled();
    t.controller->FacebookLogin();
    t.Frame();
    t.http.Respond("/api/auth/fblogin", 200, LoginReply("session-1"));
    t.Frame();
    // A failed ASSERT leaves only this helper, not the calling test, which would then run on
    // without a waiting profile request.
    ASSERT_EQ(t.http.Count("/api/profile"), 1u);
}

// Rows where the profile can be read to the end. They write the uid as text, as the number 7 and
// as 7.0, and all must give the id "7", which is why the row has no field for it.
TEST(ProfileTest, RecordRules) {
    struct Case {
        const char* name;
        std::string body;
        std::string userName;
        std::string email;
        std::string mobile;
        std::int32_t points;
        std::string landsOn;
    };
    // A null or empty name becomes the prompt text, while a null email or mobile becomes an empty
    // string. Points may be digits in a string, or a number in any notation whose value is whole:
    // 150.0 and 1.5e2 both give 150.
    const Case cases[] = {
        {"all texts", R"({"uid":"7","name":"منى","email":"m@x.test","mobile":"+2010","avatar":"https://a/p.png","points":150})",
         "منى", "m@x.test", "+2010", 150, "Home"},
        {"name null", R"({"uid":"7","name":null,"email":"m@x.test","mobile":"+2010","avatar":"","points":1})",
         "اكتب اسمك", "m@x.test", "+2010", 1, "Home"},
        {"name empty, email null", R"({"uid":"7","name":"","email":null,"mobile":"+2010","avatar":null,"points":0})",
         "اكتب اسمك", "", "+2010", 0, "Home"},
        {"mobile null", R"({"uid":"7","name":"n","email":"e","mobile":null,"avatar":"a","points":5})",
         "n", "e", "", 5, "Login"},
        {"points as text, uid as number", R"({"uid":7,"name":"n","email":"e","mobile":"1","avatar":"a","points":"120"})",
         "n", "e", "1", 120, "Home"},
        {"points written with a fraction or an exponent, uid a whole float",
         R"({"uid":7.0,"name":"n","email":"e","mobile":"1","avatar":"a","points":150.0})", "n", "e", "1", 150, "Home"},
        {"points in exponent form", R"({"uid":"7","name":"n","email":"e","mobile":"1","avatar":"a","points":1.5e2})", "n",
         "e", "1", 150, "Home"},
        {"negative points, other members ignored",
         R"({"uid":"7","name":"n","email":"e","mobile":"1","avatar":"a","points":-3,"extra":{"x":1}})", "n", "e", "1", -3, "Home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTestScene t;
        SignInUpToTheProfile(t);
        t.http.Respond("/api/profile", 200, c.body);
        t.Frame();
        // The flag turns true in the row without a mobile number too: that user is signed in, yet
        // stays on the login screen with the number panel open.
        EXPECT_TRUE(t.userAuthenticated.BoolVar());
        EXPECT_EQ(t.userData.Id(), "7");
        EXPECT_EQ(t.userData.Name(), c.userName);
        EXPECT_EQ(t.userData.Email(), c.email);
        EXPECT_EQ(t.userData.WatsAppNumber(), c.mobile);
        EXPECT_EQ(t.userData.CurrencyBalance(), c.points);
        EXPECT_EQ(t.CurrentScreen(), c.landsOn);
        EXPECT_EQ(t.whatsAppPanel->ActiveSelf(), c.landsOn == "Login") << "without a number: the WhatsApp-number panel";
        if (c.landsOn == "Login") {
            EXPECT_EQ(t.Toasts(), std::vector<std::string>{"عليك تسجيل رقم الواتس أب"});
        } else {
            EXPECT_TRUE(t.Toasts().empty());
        }
    }
}

// The fields are filled one by one and nothing is rolled back, so the place where reading stops
// decides what changes. Without a uid even the mobile and avatar that are present stay untouched;
// without an avatar the id and mobile are already new; with bad points all three are new and only
// the balance is old.
TEST(ProfileTest, UnreadableProfileKeepsWhatWasFilledAndTheFlagFalse) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: no reply
        long status;
        bool idFilled;
        bool mobileFilled;
        bool avatarFilled;
    };
    // 2147483648 is one more than the largest 32-bit signed value, 2147483647. A fraction fails
    // only when it is a real one: 1.5 is refused here, while RecordRules accepts 150.0.
    const Case cases[] = {
        {"no reply", std::nullopt, 0, false, false, false},
        {"401 with a page", "<html>Unauthorized</html>", 401, false, false, false},
        {"no uid", R"({"name":"n","email":"e","mobile":"1","avatar":"a","points":1})", 200, false, false, false},
        {"no avatar", R"({"uid":"9","name":"n","email":"e","mobile":"+1","points":1})", 200, true, true, false},
        {"points null", R"({"uid":"9","name":"n","email":"e","mobile":"+1","avatar":"a","points":null})", 200, true, true, true},
        {"points not digits", R"({"uid":"9","name":"n","email":"e","mobile":"+1","avatar":"a","points":"12a"})", 200, true, true, true},
        {"points beyond 32 bits", R"({"uid":"9","name":"n","email":"e","mobile":"+1","avatar":"a","points":2147483648})", 200, true, true, true},
        {"points with a fraction", R"({"uid":"9","name":"n","email":"e","mobile":"+1","avatar":"a","points":1.5})", 200, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTestScene t;
        // Recognisable old values tell a field that was left alone from one that was overwritten
        // or cleared.
        t.userData.Id("old-id");
        t.userData.WatsAppNumber("old-mobile");
        t.userData.AvatarUrl("old-avatar");
        t.userData.CurrencyBalance(42);
        SignInUpToTheProfile(t);
        // Start-up has already made service calls and asked for the lists, so both counts are
        // taken now and compared as differences later.
        const std::size_t callsBefore = t.ServiceCalls().size();
        const std::size_t sectionsBefore = t.HomeSectionRequests();
        if (c.body) t.http.Respond("/api/profile", c.status, *c.body);
        else t.http.Fail("/api/profile");
        t.Frame();
        EXPECT_FALSE(t.userAuthenticated.BoolVar());
        EXPECT_EQ(t.Toasts(), std::vector<std::string>{signInFailureText});
        EXPECT_EQ(t.HomeSectionRequests(), sectionsBefore + 3) << "the home sections load";
        // Loading the sections shows the loader again, so the lists must be answered before the
        // loader and blocker can be expected hidden.
        t.AnswerHomeSections();
        EXPECT_FALSE(t.LoaderShown());
        EXPECT_FALSE(t.BlockerShown());
        EXPECT_EQ(t.CurrentScreen(), "Login");
        EXPECT_EQ(t.userData.Id(), c.idFilled ? "9" : "old-id");
        EXPECT_EQ(t.userData.WatsAppNumber(), c.mobileFilled ? "+1" : "old-mobile");
        EXPECT_EQ(t.userData.AvatarUrl(), c.avatarFilled ? "a" : "old-avatar");
        EXPECT_EQ(t.userData.CurrencyBalance(), 42);
        EXPECT_EQ(t.ServiceCalls().size(), callsBefore) << "no placement, ad or screen after a failed profile";
        EXPECT_EQ(ClientManager::Session, "session-1") << "the session token stays saved";
    }
}

TEST(ProfileTest, ProfileRequestThatCannotBeBuiltShowsTheGenericFailure) {
    AccountTestScene t;
    t.StartSettled();
    t.controller->FacebookLogin();
    t.Frame();
    t.http.Respond("/api/auth/fblogin", 200, LoginReply("session-1"));
    // The address breaks after the login request has gone out but before its reply is delivered.
    // The reply is therefore still read and the session saved, and the profile request is the
    // first thing that cannot be built.
    ClientManager::apiPath = "not-an-address";
    ASSERT_TRUE(t.LoaderShown()) << "the sign-in's loader";
    t.Frame();
    EXPECT_EQ(t.http.Count("/api/profile"), 0u);
    EXPECT_FALSE(t.LoaderShown());
    // The home sections cannot be asked for either with no usable address: their own toasts follow.
    ASSERT_FALSE(t.Toasts().empty());
    EXPECT_EQ(t.Toasts().front(), genericFailureText);
    EXPECT_FALSE(t.userAuthenticated.BoolVar());
    EXPECT_EQ(ClientManager::Session, "session-1");
}

TEST(ProfileTest, OutsideEffectsAfterAGoodProfileInOrder) {
    AccountTestScene t;
    SignInUpToTheProfile(t);
    // With the offerwall connected, opening a placement shows up as a request for it instead of a
    // call to connect. Setting this after the sign-in steps leaves the start-up opening out of it.
    t.offerwall.connected = true;
    const std::size_t before = t.Effects().size();
    t.http.Respond("/api/profile", 200, ProfileReply("1001"));
    t.Frame();
    const std::vector<std::string> all = t.Effects();
    std::vector<std::string> effects(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // Placements requested, ad service started, home screen, offerwall user id, app-launch, interstitial.
    std::vector<std::string> expected = {"offerwall.set_user_id 1001"};
    // Each placement is created and then requested before the next one is created, so this loop
    // adds 14 entries after the first user id.
    for (const char* name : {"Offerwall", "AfterLogin", "AppLaunch", "BetweenVideos", "NoCurrency", "MessangerChat", "WhatsAppChat"}) {
        expected.push_back(std::string("offerwall.create ") + name);
        expected.push_back(std::string("offerwall.request ") + name);
    }
    // The whole list is compared for equality, so the repeated user id and the second interstitial
    // load are part of the expectation: dropping or adding one call fails the test.
    for (const char* call : {"ads.client_side_callbacks on", "ads.get_advertiser_id", "ads.validate_integration",
                             "ads.set_user_id 1001", "ads.init  rewarded_video interstitial offerwall", "ads.load_interstitial",
                             "screen:Home", "offerwall.set_user_id 1001", "offerwall.set_user_id 1001", "offerwall.request AppLaunch",
                             "ads.load_interstitial"})
        expected.push_back(call);
    EXPECT_EQ(effects, expected);
    // The after-login placement follows 2 seconds of game time later.
    t.engine.Advance(1.9);
    // The one request counted so far comes from the creation loop. After 1.9 seconds the delayed
    // one is still due; 0.2 more passes the 2-second mark and makes it two.
    EXPECT_EQ(t.CountCalls("offerwall.request AfterLogin"), 1u);
    t.engine.Advance(0.2);
    EXPECT_EQ(t.CountCalls("offerwall.request AfterLogin"), 2u);
    EXPECT_EQ(t.Effects().back(), "offerwall.request AfterLogin");
}

TEST(ProfileTest, AfterLoginPlacementWaitsWhileTheClockIsStopped) {
    AccountTestScene t;
    SignInUpToTheProfile(t);
    t.http.Respond("/api/profile", 200, ProfileReply());
    t.Frame();
    const std::size_t connects = t.CountCalls("offerwall.connect");  // the app-launch placement's
    // Game time stops here, so 5 seconds of frames, well over the 2-second delay, must not let the
    // routine finish. Once the clock runs again, 2.1 seconds are enough.
    t.controller->OnHideApp(false);
    t.engine.Advance(5);
    EXPECT_EQ(t.CountCalls("offerwall.connect"), connects);
    t.controller->OnHideApp(true);
    t.engine.Advance(2.1);
    EXPECT_EQ(t.CountCalls("offerwall.connect"), connects + 1) << "the after-login routine asks for a connection";
}

// Signs in with Google on top of a finished Facebook sign-in, with no sign-out between them. The
// second profile request must carry the new session, and the ad service is started a second time
// for the new user.
TEST(ProfileTest, ASecondSignInOverwritesTheRecordAndRunsTheEffectsAgain) {
    AccountTestScene t;
    SignInUpToTheProfile(t);
    t.http.Respond("/api/profile", 200, ProfileReply("1001"));
    t.Frame();
    t.controller->GoogleLogin();
    t.Frame();
    t.http.Respond("/api/auth/glogin", 200, LoginReply("session-2"));
    t.Frame();
    EXPECT_EQ(ClientManager::Session, "session-2");
    ASSERT_EQ(t.http.Count("/api/profile"), 2u);
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(*t.http.FindLast("/api/profile"), "Authorization"), "Bearer session-2");
    t.http.Respond("/api/profile", 200, ProfileReply("2001"));
    t.Frame();
    EXPECT_EQ(t.userData.Id(), "2001");
    EXPECT_EQ(t.ads.Count("init  rewarded_video interstitial offerwall"), 2u);
    EXPECT_EQ(t.ads.Count("set_user_id 2001"), 1u);
    EXPECT_EQ(t.offerwall.Count("set_user_id 2001"), 1u) << "the new user's id reaches the offerwall";
}

}  // namespace
