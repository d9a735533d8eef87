/*
 * Drives the real app scene through screen changes and back key presses and checks which screen is
 * visible, which name is current, and what was requested, toasted or traced. The visible screen
 * and the current name are checked separately because they can differ: an unknown name shows the
 * home screen but leaves the name as it was. The gate tests cross the names with the sign-in
 * states, and the back key tests run one press per starting screen. The remaining tests follow
 * longer paths, where the order of steps or the screen visited before matters.
 */
#include "tests/app/scene/AppSceneFixture.h"

#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/core/NavigationController.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/offers/TapJoyManager.h"
#include "engine/ui/TextureImage.h"

namespace {

// The objects are named after the screen plus "Screen", which the gate test uses to build its
// expectation: "Topics" gives "TopicsScreen". "Settings" has no entry and stands for an unknown
// name.
const char* const screenObjects[] = {"LoginScreen",  "HomeScreen",   "TopicsScreen", "CoursesScreen",
                                     "CourseScreen", "OffersScreen", "ProfileScreen"};

// noNumber is signed in with no number ever set, emptyNumber is signed in with an empty one. The
// gate must refuse both in the same way.
enum class Account { signedOut, noNumber, emptyNumber, ready };

const char* AccountName(Account a) {
    switch (a) {
    case Account::signedOut: return "signedOut";
    case Account::noNumber: return "noNumber";
    case Account::emptyNumber: return "emptyNumber";
    case Account::ready: return "ready";
    }
    return "?";
}

class NavigationTest : public AppSceneFixture {
protected:
    // signedOut needs no step because a fresh scene starts that way. noNumber sets the flag
    // directly, since SignIn would also supply a number.
    void Use(Account account) {
        switch (account) {
        case Account::signedOut: break;
        case Account::noNumber: Shared().userAuthenticated.BoolVar(true); break;
        case Account::emptyNumber: SignIn(""); break;
        case Account::ready: SignIn(); break;
        }
    }
    void GoTo(const std::string& name) {
        UIManager::Instance().GoToScreen(name);
        engine.RunFrame(frame);
    }
    int ServiceCalls(const std::string& service, const std::string& call) {
        int n = 0;
        for (const auto& r : trace.OfKind("service_call"))
            if (r.fields["service"] == service && r.fields["call"] == call) ++n;
        return n;
    }
    // Returns every visible screen rather than the first, so comparing with a one-element list
    // also proves that no second screen was left open.
    std::vector<std::string> ShownScreens() {
        std::vector<std::string> shown;
        for (const char* name : screenObjects)
            if (Shown(name)) shown.push_back(name);
        return shown;
    }
    std::string Current() { return NavigationController::Instance().CurrentScreenName(); }
};

// The gate, for every name and every sign-in state.
class GateTest : public NavigationTest, public ::testing::WithParamInterface<std::tuple<const char*, Account>> {};

// Runs 32 times, for 8 names in 4 account states.
TEST_P(GateTest, OpensOnlyForASignedInUserWithANumber) {
    const std::string name = std::get<0>(GetParam());
    const Account account = std::get<1>(GetParam());
    Use(account);
    // Drops toasts raised while signing in, so that only those of the screen change are compared.
    system.toasts.clear();
    // Pictures of the screen being left: one downloading, one waiting.
    TextureImage& picture = scene().CreateObject("Picture").AddComponent<TextureImage>();
    TextureImage& other = scene().CreateObject("OtherPicture").AddComponent<TextureImage>();
    ImageLoader& loader = ImageLoader::Instance();
    loader.LoadImageFromURL(&picture, "https://pictures.test/a.png");
    loader.LoadImageFromURL(&other, "https://pictures.test/b.png");
    // The picture being downloaded stays in the queue until it is done, so both entries count
    // although only one request is out.
    ASSERT_EQ(loader.imagesLoadingQueue.size(), 2u);
    // Remembered now, so that the cancellation of this very request can be checked after the
    // change.
    const auto downloading = http.FindUnanswered("pictures.test/a.png");
    ASSERT_TRUE(downloading);
    GoTo(name);

    // Every change, refused or not, empties the picture queue first.
    EXPECT_TRUE(loader.imagesLoadingQueue.empty());
    EXPECT_FALSE(loader.isRunning);
    EXPECT_TRUE(http.WasCancelled(*downloading));
    // The waiting picture must not start when the first one is cancelled; emptying the queue has
    // to stop it too.
    EXPECT_EQ(http.Count("pictures.test/b.png"), 0u);

    if (account == Account::ready) {
        // "Login" is treated like an unknown name for a signed-in user: asking for it shows the
        // home screen.
        const bool known = name != "Login" && name != "Settings";
        EXPECT_EQ(ShownScreens(), std::vector<std::string>{known ? name + "Screen" : "HomeScreen"});
        // The scene starts on "Login", so that is the previous name an unknown one leaves in
        // place.
        EXPECT_EQ(Current(), known ? name : "Login");  // an unknown name keeps the previous one
        EXPECT_TRUE(system.toasts.empty());
        EXPECT_FALSE(Shown("WhatsAppPanel"));
        // The points screen reads the balance; the profile screen fetches the whole profile.
        EXPECT_EQ(http.Count("/api/profile"), name == "Offers" || name == "Profile" ? 1u : 0u);
    } else {
        // Holds for each name asked, even "Login" and "Settings": the account is judged before the
        // name.
        EXPECT_EQ(ShownScreens(), std::vector<std::string>{"LoginScreen"});
        EXPECT_EQ(Current(), "Login");
        EXPECT_FALSE(Shown("Loader"));
        EXPECT_FALSE(Shown("InputBlocker"));
        const bool signedOut = account == Account::signedOut;
        // A signed-out user is told to sign in first; the number is only asked of someone already
        // signed in, and then the panel for it opens as well.
        EXPECT_EQ(system.toasts,
                  std::vector<std::string>{signedOut ? Texts::signInFirst : Texts::registerWhatsAppFirst});
        EXPECT_EQ(Shown("WhatsAppPanel"), !signedOut);
        // Nothing of the asked screen loads.
        EXPECT_EQ(http.Count("/api/profile"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNameAndState, GateTest,
                         ::testing::Combine(::testing::Values("Login", "Home", "Topics", "Courses", "Course", "Offers",
                                                              "Profile", "Settings"),
                                            ::testing::Values(Account::signedOut, Account::noNumber,
                                                              Account::emptyNumber, Account::ready)),
                         [](const auto& info) {
                             // Gives names such as "Topics_noNumber". GoogleTest requires them to
                             // be unique and made of letters, digits and underscores.
                             return std::string(std::get<0>(info.param)) + "_" + AccountName(std::get<1>(info.param));
                         });

TEST_F(NavigationTest, LeavingAScreenEmptiesItAndOpeningStartsItsLoading) {
    // The course title stands for the course screen's content: emptied when it is left.
    auto markCourse = [this] { Named("CourseTitle").GetComponent<Text>()->SetText("marked"); };
    auto courseEmptied = [this] { return TextOf("CourseTitle").empty(); };
    SignIn();
    GoTo("Course");
    markCourse();
    GoTo("Offers");
    EXPECT_TRUE(courseEmptied());
    // Opening the points screen is the only step so far that asks for the profile.
    EXPECT_EQ(http.Count("/api/profile"), 1u);
    // Leaving the points and profile screens empties nothing.
    markCourse();
    GoTo("Profile");
    GoTo("Course");
    // The mark outlives two changes, which also shows that opening the course screen does not
    // empty it; only leaving it does.
    EXPECT_FALSE(courseEmptied());
    // A refused change still empties the screen being left.
    Shared().userAuthenticated.BoolVar(false);
    // The title still carries the mark from before, so finding it empty afterwards proves that the
    // refused change cleared it.
    GoTo("Home");
    EXPECT_TRUE(courseEmptied());
    EXPECT_EQ(Current(), "Login");
}

TEST_F(NavigationTest, AnUnknownNameShowsHomeAndTheBackKeyActsForThePreviousScreen) {
    SignIn();
    GoTo("Topics");
    GoTo("Settings");
    EXPECT_EQ(ShownScreens(), std::vector<std::string>{"HomeScreen"});
    EXPECT_EQ(Current(), "Topics");
    // Home is on display but "Topics" is still current, so the press steps from Topics to Home.
    // Handled as a press on Home, it would have opened the exit panel.
    Back();
    EXPECT_EQ(Current(), "Home");
}

TEST_F(NavigationTest, ScreenChangesAreTraced) {
    // Nobody is signed in, so the change is refused. It still leaves one record, with the name
    // asked for and the screen it landed on.
    GoTo("Offers");
    auto screens = trace.OfKind("screen");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].fields["asked"], "Offers");
    EXPECT_EQ(screens[0].fields["screen"], "Login");
    EXPECT_EQ(screens[0].fields["shown"], "LoginScreen");
}

// The back key, per screen.
struct BackCase {
    const char* from;
    const char* to;  // screen name after one press
    // True for the two screens with nothing to step back to, where the press opens the panel and
    // the screen stays.
    bool exitPanel;
};

class BackKeyTest : public NavigationTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackKeyTest, StepsBackAndNeverQuits) {
    const BackCase& c = GetParam();
    SignIn();
    // The scene already starts on "Login". Asking for it while signed in would show the home
    // screen instead.
    if (std::string(c.from) != "Login") GoTo(c.from);
    ASSERT_EQ(Current(), c.from);
    Back();
    EXPECT_EQ(Current(), c.to);
    EXPECT_EQ(Shown("ExitPanel"), c.exitPanel);
    EXPECT_EQ(system.quitCount, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, BackKeyTest,
                         ::testing::Values(BackCase{"Login", "Login", true}, BackCase{"Home", "Home", true},
                                           BackCase{"Topics", "Home", false}, BackCase{"Courses", "Topics", false},
                                           // No topic was visited yet.
                                           BackCase{"Course", "Topics", false}, BackCase{"Offers", "Home", false},
                                           BackCase{"Profile", "Home", false}),
                         [](const auto& info) { return std::string(info.param.from); });

TEST_F(NavigationTest, TwoBackPressesInTwoFramesOnCoursesGoToTopicsThenHome) {
    SignIn();
    GoTo("Courses");
    // One press is queued for each frame, so the first must stop at Topics before the second goes
    // on to Home.
    engine.QueueBackKey();
    engine.RunFrame(frame);
    EXPECT_EQ(Current(), "Topics");
    engine.QueueBackKey();
    engine.RunFrame(frame);
    EXPECT_EQ(Current(), "Home");
    // No press: nothing happens.
    engine.RunFrame(frame);
    EXPECT_EQ(Current(), "Home");
    EXPECT_FALSE(Shown("ExitPanel"));
}

TEST_F(NavigationTest, BackOnACourseWithAVideoOnlyClosesTheVideo) {
    SignIn();
    GoTo("Course");
    UIManager::Instance().OpenYoutubeVideo("https://www.youtube.com/watch?v=abc");
    engine.RunFrame(frame);
    // Makes an ad ready, so that closing the video can be seen to show exactly one.
    ads.rewardedAvailable = true;
    Back();
    EXPECT_EQ(Current(), "Course");
    EXPECT_FALSE(Shown("VideoContainer"));
    EXPECT_EQ(ads.Count("show_rewarded_video"), 1u);
    // With the video gone, the same key now leaves the course. No topic was visited, so it goes to
    // Topics rather than Courses.
    Back();
    EXPECT_EQ(Current(), "Topics");
}

TEST_F(NavigationTest, BackOnACourseReturnsToTheTopicVisitedLast) {
    SignIn();
    GoTo("Courses");
    // Makes "7" the topic visited last, which is what sends the later press to Courses instead of
    // Topics.
    CoursesManager::Instance().LoadTopicCourses("7");
    GoTo("Course");
    // Loading the topic has already requested this path, so the check below looks for one more
    // request and not for a total.
    const std::size_t before = http.Count("/api/college/topic_courses/7");
    const std::size_t recordsBefore = trace.Records().size();
    Back();
    EXPECT_EQ(Current(), "Courses");
    EXPECT_EQ(http.Count("/api/college/topic_courses/7"), before + 1);

    // The courses screen opens first, then its list is asked for.
    const auto records = trace.Records();
    std::vector<std::string> steps;
    // Starts at the first record added by the press, leaving out those of the setup above.
    for (std::size_t i = recordsBefore; i < records.size(); ++i) {
        const TraceRecord& r = records[i];
        if (r.kind == "screen") steps.push_back("screen " + r.fields.value("screen", ""));
        if (r.kind == "request") steps.push_back("request " + r.fields.value("url", ""));
    }
    // Exactly two steps: a second screen change or an extra request during the press would fail
    // here.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], "screen Courses");
    EXPECT_NE(steps[1].find("request "), std::string::npos);
    EXPECT_NE(steps[1].find("/api/college/topic_courses/7"), std::string::npos);
}

TEST_F(NavigationTest, SignOutAsksForHomeAndLandsOnLogin) {
    SignIn();
    GoTo("Profile");
    // Signing out is reduced to its effect, clearing the flag and asking for Home; the gate then
    // turns that request into the login screen with its toast.
    Shared().userAuthenticated.BoolVar(false);
    system.toasts.clear();
    GoTo("Home");
    EXPECT_EQ(ShownScreens(), std::vector<std::string>{"LoginScreen"});
    EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::signInFirst});
}

}
