/*
 * Drives the app's shell in a loaded scene and checks the result through the visible objects and
 * the test fakes: header and highlight, loader and input blocker, panels, support chats, video,
 * pooled lists, notifications, alerts and the opening of addresses. Tests act either through the
 * UIManager or by simulated taps, then read back object visibility, label text and the recorded
 * toasts, addresses, ads and trace entries. ShellTest brings the scene to an idle state before
 * each test, and the other fixtures derive from it to add parameters, early data or a different
 * system service. Screen changes made through GoTo are followed by one frame before anything is
 * checked.
 */
#include "tests/app/scene/AppSceneFixture.h"

#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/offers/TapJoyManager.h"
#include "app/scene/AppTheme.h"
#include "app/scene/TapHandler.h"
#include "app/widgets/Button.h"
#include "engine/ItemPool.h"
#include "platform/services/VideoPlayerComponent.h"
#include "platform/system/DesktopSystem.h"
#include "tests/support/CapturedLog.h"

namespace {

// Highlighted() walks this table and returns names in its order. A navigation button left out here
// would escape the check that the others look inactive.
const char* const navButtons[] = {"HomeButton", "TopicsButton", "CoursesButton", "OffersButton", "ProfileButton"};

// Shared base of the tests below: an idle shell, plus helpers that read the navigation buttons'
// colours. Since ui() looks the manager up on each call, no reference is kept across a scene
// change.
class ShellTest : public AppSceneFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, as the lines after it already work on the scene's
        // UIManager and the engine.
        AppSceneFixture::SetUp();
        // Start from an idle shell: the sign-in's start-up loader (no Facebook service
        // here) is not what these tests are about.
        ui().DisableLoader();
        engine.RunFrame(frame);
    }
    UIManager& ui() { return UIManager::Instance(); }
    void GoTo(const std::string& name) {
        ui().GoToScreen(name);
        engine.RunFrame(frame);
    }
    // The lookup is dereferenced directly, so the named button must have an Image below it;
    // LabelColor needs a Text in the same way.
    Color IconColor(const std::string& button) { return Named(button).GetComponentInChildren<Image>(true)->GetColor(); }
    Color LabelColor(const std::string& button) { return Named(button).GetComponentInChildren<Text>(true)->GetColor(); }
    // A button counts as highlighted only when icon and label both have the accent colour.
    // Otherwise both must have the inactive colour, so a half-coloured button is left out of the
    // result and also fails here under its own name: with an accent icon over an inactive label,
    // the icon expectation reports it.
    std::vector<std::string> Highlighted() {
        std::vector<std::string> out;
        for (const char* b : navButtons) {
            if (IconColor(b) == AppTheme::accent && LabelColor(b) == AppTheme::accent)
                out.push_back(b);
            else {
                EXPECT_EQ(IconColor(b), AppTheme::inactiveIcon) << b;
                EXPECT_EQ(LabelColor(b), AppTheme::inactiveIcon) << b;
            }
        }
        return out;
    }
    int ServiceCalls(const std::string& service, const std::string& call) {
        int n = 0;
        for (const auto& r : trace.OfKind("service_call"))
            if (r.fields["service"] == service && r.fields["call"] == call) ++n;
        return n;
    }
    // Needs an ItemPool in the scene, because the search result is dereferenced without a
    // fallback.
    ItemPool& Pool() { return *scene().FindObjectOfType<ItemPool>(true); }
};

// Header title, highlighted button and search button follow the asked name, also
// when the gate refused it.
struct LookCase {
    // The name passed to GoTo, which need not be the screen that ends up showing: "Nowhere" is
    // expected to get the home look, and a refused name still gets its own look.
    const char* screen;
    bool signedIn;
    const char* button;
    const char* title;
    bool searchButton;
};

// Runs the shell set-up once per LookCase, so each row starts from a fresh scene and not from the
// previous row's highlight.
class HeaderTest : public ShellTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(HeaderTest, FollowsTheAskedName) {
    const LookCase& c = GetParam();
    // Signing in has to precede GoTo, as the gate judges the request by the state at that moment.
    if (c.signedIn) SignIn();
    GoTo(c.screen);
    EXPECT_EQ(TextOf("HeaderTitle"), c.title);
    // Comparing with a one-element list checks two things at once: the expected button is lit and
    // no other one is.
    EXPECT_EQ(Highlighted(), std::vector<std::string>{c.button});
    EXPECT_EQ(ui().currentActiveNavButton.Get(), &Named(c.button));
    EXPECT_EQ(Shown("CourseSearchButton"), c.searchButton);
}

// The suffix keeps the generated test names unique, which GoogleTest requires: "Offers" appears
// twice and becomes Offers_signedIn and Offers_signedOut. A new row repeating both screen and
// signedIn would clash. Note that "Course" shares the highlight of "Courses" but not its search
// button.
INSTANTIATE_TEST_SUITE_P(
    EveryName, HeaderTest,
    // The header titles as the app's users read them.
    ::testing::Values(LookCase{"Home", true, "HomeButton", "الرئيسية", false},
                      LookCase{"Topics", true, "TopicsButton", "المواضيع", false},
                      LookCase{"Courses", true, "CoursesButton", "الكورسات", true},
                      LookCase{"Course", true, "CoursesButton", "اسم الكورس", false},
                      LookCase{"Offers", true, "OffersButton", "النقاط", false},
                      LookCase{"Profile", true, "ProfileButton", "الملف الشخصي", false},
                      LookCase{"Login", true, "HomeButton", "الرئيسية", false},
                      LookCase{"Nowhere", true, "HomeButton", "الرئيسية", false},
                      // Refused by the gate: the login screen shows under the asked look.
                      LookCase{"Offers", false, "OffersButton", "النقاط", false},
                      LookCase{"Courses", false, "CoursesButton", "الكورسات", true},
                      LookCase{"Profile", false, "ProfileButton", "الملف الشخصي", false}),
    [](const auto& info) { return std::string(info.param.screen) + (info.param.signedIn ? "_signedIn" : "_signedOut"); });

// Unlike the table above, this walks through several screens in one scene, so a highlight that the
// previous screen left behind would make the count two.
TEST_F(ShellTest, OneButtonIsHighlightedAfterEachChange) {
    SignIn();
    for (const char* screen : {"Offers", "Topics", "Course", "Home", "Profile"}) {
        GoTo(screen);
        EXPECT_EQ(Highlighted().size(), 1u) << screen;
    }
}

// Starts on Courses because that screen has the search button; the last expectation then shows
// that leaving for Topics takes it away along with the form.
TEST_F(ShellTest, EveryChangeClosesSearchChatAndExitButKeepsTheWhatsAppAndNotificationPanels) {
    SignIn();
    GoTo("Courses");
    ui().ToggleSearch();
    ui().OpenChatPanel();
    ui().OpenExitPanel();
    ui().OpenWhatsAppPanel();
    ui().OpenNotificationPanel("t", "b");
    GoTo("Topics");
    EXPECT_FALSE(Shown("CourseSearchForm"));
    EXPECT_FALSE(Shown("ChatPanel"));
    EXPECT_FALSE(Shown("ExitPanel"));
    EXPECT_TRUE(Shown("WhatsAppPanel"));
    EXPECT_TRUE(Shown("NotificationPanel"));
    EXPECT_FALSE(Shown("CourseSearchButton"));
}

TEST_F(ShellTest, GoToScreenShowsTheLoaderWithoutTheBlocker) {
    SignIn();
    GoTo("Offers");
    EXPECT_TRUE(Shown("Loader"));
    EXPECT_FALSE(Shown("InputBlocker"));
}

// The steps build on each other, so their order matters. The fourth raises the blocker, and the
// fifth asks for the loader alone and must find the blocker still up; only DisableLoader lowers
// it.
TEST_F(ShellTest, LoaderAndBlockerAreIndependent) {
    struct Step {
        std::function<void(UIManager&)> call;
        bool loader;
        bool blocker;
    };
    const Step steps[] = {
        {[](UIManager& u) { u.EnableLoader(false); }, true, false},
        {[](UIManager& u) { u.EnableLoader(true); }, true, true},
        {[](UIManager& u) { u.DisableLoader(); }, false, false},
        {[](UIManager& u) { u.EnableLoader(true); }, true, true},
        {[](UIManager& u) { u.EnableLoader(false); }, true, true},  // does not hide the blocker
    };
    for (const Step& s : steps) {
        s.call(ui());
        EXPECT_EQ(Shown("Loader"), s.loader);
        EXPECT_EQ(Shown("InputBlocker"), s.blocker);
    }
}

TEST_F(ShellTest, ASignedOutTapOnAnyNavigationButtonStaysOnLoginWithTheToast) {
    for (const char* button : navButtons) {
        // Emptied for each button, so the comparison below proves exactly one toast per tap and
        // not a growing list.
        system.toasts.clear();
        Tap(button);
        EXPECT_TRUE(Shown("LoginScreen")) << button;
        EXPECT_FALSE(Shown("Loader")) << button;
        EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::signInFirst}) << button;
        EXPECT_EQ(Highlighted(), std::vector<std::string>{button});
    }
}

// Signing in does not leave the login screen by itself, so "Login" after the first tap means that
// the tap never reached the button.
TEST_F(ShellTest, TheInputBlockerSwallowsTapsAndTheLoaderAloneDoesNot) {
    SignIn();
    ui().EnableLoader(true);
    Tap("TopicsButton");
    EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), "Login");
    // Needed before the second half: EnableLoader(false) would otherwise leave the blocker from
    // the first half in place.
    ui().DisableLoader();
    ui().EnableLoader(false);
    Tap("TopicsButton");
    EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), "Topics");
}

// Press, move and release are handled in a single frame, with the release 200 units away from the
// button's centre. Taken as a tap, this would have opened Offers, which a signed-in user may
// enter.
TEST_F(ShellTest, ADragIsNoTap) {
    SignIn();
    Vec2 start = Named("OffersButton").Rect().WorldRect().Center();
    engine.QueuePointerDown(start);
    engine.QueuePointerMove(start + Vec2{0, -200});
    engine.QueuePointerUp(start + Vec2{0, -200});
    engine.RunFrame(frame);
    EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), "Login");
}

TEST_F(ShellTest, SearchButtonTogglesTheForm) {
    SignIn();
    Tap("CoursesButton");
    ASSERT_TRUE(Shown("CourseSearchButton"));
    Tap("CourseSearchButton");
    EXPECT_TRUE(Shown("CourseSearchForm"));
    Tap("CourseSearchButton");
    EXPECT_FALSE(Shown("CourseSearchForm"));
}

// Cancelling first shows that closing the panel does not quit; the panel is then opened again,
// because the confirm button must be tapped while it is showing.
TEST_F(ShellTest, ExitPanelQuitsOnlyFromItsConfirmButton) {
    Back();
    ASSERT_TRUE(Shown("ExitPanel"));
    Tap("ExitCancelButton");
    EXPECT_FALSE(Shown("ExitPanel"));
    EXPECT_EQ(system.quitCount, 0);
    Back();
    Tap("ExitConfirmButton");
    EXPECT_EQ(system.quitCount, 1);
}

TEST_F(ShellTest, PanelsCloseWhenTheirDimIsTapped) {
    ui().OpenChatPanel();
    TapAt({8, 600});  // outside the card, over the dim
    EXPECT_FALSE(Shown("ChatPanel"));
}

// The offerwall is never connected here, so no placements exist and both chats fall back to their
// addresses.
TEST_F(ShellTest, SupportChatsOpenTheirAddressesWithoutPlacements) {
    Tap("ChatButton");
    ASSERT_TRUE(Shown("ChatPanel"));
    Tap("WhatsAppChatButton");
    Tap("MessengerChatButton");
    EXPECT_EQ(system.openedUrls, (std::vector<std::string>{"whatsapp://send?phone=+201000000000&text=من التطبيق",
                                                            "fb-messenger://user-thread/1234567890"}));
    EXPECT_TRUE(offerwall.Shown().empty());
}

TEST_F(ShellTest, SupportChatsUseTheOfferwallPlacementsWhenTheyExist) {
    offerwall.ConnectSucceeds();  // the placements are created
    ASSERT_FALSE(TapJoyManager::Instance().placementWhatsApp.empty());
    // Placements exist only after the connection succeeds, so they can be marked ready only from
    // here on. With both ready, the chats go to the offerwall and no address is opened.
    offerwall.Latest("WhatsAppChat")->ready = true;
    offerwall.Latest("MessangerChat")->ready = true;
    ui().OpenWhatsAppChat();
    ui().OpenMessangerChat();
    EXPECT_TRUE(system.openedUrls.empty());
    EXPECT_EQ(offerwall.Shown(), (std::vector<std::string>{"WhatsAppChat", "MessangerChat"}));
}

TEST_F(ShellTest, VideoOpensInLandscapeAndClosingAsksForARewardedAd) {
    VideoPlayerComponent& player = *ui().youtubePlayer;
    ads.rewardedAvailable = true;
    const std::string address = "https://www.youtube.com/watch?v=lesson1";
    // The second round shows that a closed video can be opened again and that each closing asks
    // for one more ad: the count is 1 after the first round and 2 after the second.
    for (int round = 1; round <= 2; ++round) {
        ui().OpenYoutubeVideo(address);
        EXPECT_TRUE(ui().IsYoutubeActive());
        EXPECT_TRUE(Shown("VideoContainer"));
        EXPECT_EQ(system.orientation, ScreenOrientation::landscapeLeft);
        EXPECT_EQ(player.State(), VideoPlayerState::playing);
        EXPECT_EQ(TextOf("VideoSurface"), address);
        // Forced on so that the later check means something: closing must hide the loading screen
        // even when it is still up.
        Named("VideoLoadingScreen").SetActive(true);
        Tap("VideoCloseButton");
        EXPECT_FALSE(ui().IsYoutubeActive());
        EXPECT_FALSE(Shown("VideoLoadingScreen"));
        EXPECT_EQ(system.orientation, ScreenOrientation::portrait);
        EXPECT_EQ(player.State(), VideoPlayerState::stopped);
        EXPECT_EQ(ads.Count("show_rewarded_video"), static_cast<std::size_t>(round));
    }
    // The full history is compared, so a repeated or extra orientation change would fail even if
    // the final orientation were right.
    EXPECT_EQ(system.orientationChanges,
              (std::vector<ScreenOrientation>{ScreenOrientation::landscapeLeft, ScreenOrientation::portrait,
                                              ScreenOrientation::landscapeLeft, ScreenOrientation::portrait}));
    std::vector<std::string> calls;
    for (const auto& r : trace.OfKind("service_call"))
        if (r.fields["service"] == "video") calls.push_back(r.fields["call"]);
    // Paused once when the shell came alive, then play, pause and stop per video.
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "play", "pause", "stop", "play", "pause", "stop"}));
}

// Three items are taken, two courses and one topic. Clearing the empty list leaves 3 taken,
// clearing the featured list leaves 1, and ClearAllLists leaves none, while the "Header" child
// that never came from the pool survives.
TEST_F(ShellTest, ClearListGivesBackOnlyThatListsItemsAndAnEmptyListIsLeftAlone) {
    SceneObject& featured = Named("FeaturedList");
    SceneObject& topics = Named("TopicsList");
    Pool().Take("CourseItem", featured);
    Pool().Take("CourseItem", featured);
    Pool().Take("TopicItem", topics);
    // Not from the pool: stays where it is.
    topics.CreateChild("Header");

    ui().ClearList(Named("RecentList"));
    EXPECT_EQ(Pool().TakenItems().size(), 3u);

    ui().ClearList(featured);
    EXPECT_EQ(featured.ChildCount(), 0u);
    EXPECT_EQ(Pool().TakenItems().size(), 1u);
    EXPECT_EQ(Pool().FreeCount("CourseItem"), 2u);

    ui().ClearAllLists();
    EXPECT_TRUE(Pool().TakenItems().empty());
    EXPECT_EQ(topics.ChildCount(), 1u);
    EXPECT_EQ(topics.Child(0).Name(), "Header");

    // Clearing again must not hand an item back twice: the free counts stay at 2 courses and 1
    // topic.
    ui().ClearAllLists();
    ui().ClearList(featured);
    EXPECT_EQ(Pool().FreeCount("CourseItem"), 2u);
    EXPECT_EQ(Pool().FreeCount("TopicItem"), 1u);
}

TEST_F(ShellTest, OpenNotificationPanelShowsTheTextsAndEmptiesTheRecord) {
    // Filled beforehand so that the empty record at the end is the panel's doing and not its
    // initial state.
    Shared().clickedNotificationData.Title("عرض جديد");
    Shared().clickedNotificationData.Body("نقاط مضاعفة اليوم");
    ui().OpenNotificationPanel("عرض جديد", "نقاط مضاعفة اليوم");
    EXPECT_TRUE(Shown("NotificationPanel"));
    EXPECT_EQ(TextOf("NotificationTitle"), "عرض جديد");
    EXPECT_EQ(TextOf("NotificationBody"), "نقاط مضاعفة اليوم");
    EXPECT_EQ(Shared().clickedNotificationData.Title(), "");
    EXPECT_EQ(Shared().clickedNotificationData.Body(), "");
}

// The start step shows a waiting notification only when both texts are there.
struct NotificationCase {
    const char* title;
    const char* body;
    bool shown;
};

// The texts must be in the shared record before the managers' start step reads it, hence the
// BeforeStart hook: by the time the test body runs, the panel has already been opened or left
// closed.
class NotificationStartTest : public ShellTest, public ::testing::WithParamInterface<NotificationCase> {
protected:
    void BeforeStart() override {
        Shared().clickedNotificationData.Title(GetParam().title);
        Shared().clickedNotificationData.Body(GetParam().body);
    }
};

TEST_P(NotificationStartTest, OpensThePanelOnlyWithBothTexts) {
    const NotificationCase& c = GetParam();
    EXPECT_EQ(Shown("NotificationPanel"), c.shown);
    if (c.shown) {
        EXPECT_EQ(TextOf("NotificationTitle"), c.title);
        EXPECT_EQ(TextOf("NotificationBody"), c.body);
        EXPECT_EQ(Shared().clickedNotificationData.Title(), "");
        EXPECT_EQ(Shared().clickedNotificationData.Body(), "");
    } else {
        // With a text missing the record is left as it was, so a half-filled notification is
        // neither shown nor emptied.
        EXPECT_EQ(Shared().clickedNotificationData.Title(), c.title);
        EXPECT_EQ(Shared().clickedNotificationData.Body(), c.body);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, NotificationStartTest,
                         ::testing::Values(NotificationCase{"عنوان", "نص", true}, NotificationCase{"", "نص", false},
                                           NotificationCase{"عنوان", "", false}, NotificationCase{"", "", false}));

TEST_F(ShellTest, AlertPanelKeepsOnlyTheLastCallsActionAndItsSceneListeners) {
    NotificationsManager& notifications = NotificationsManager::Instance();
    Button& button = *Named("AlertPanelButton").GetComponent<Button>();
    int sceneTaps = 0;
    button.clickedEvent.AddSceneListener([&] { ++sceneTaps; });

    notifications.ShowAlertPanel(Texts::notEnoughPoints, Texts::goToPointsAction, Texts::goToPlatformsButton);
    notifications.ShowAlertPanel("second", "close", Texts::okButton);
    // Two calls leave one listener, since the second call's action replaces the first's. The scene
    // listener added above is not part of this count, yet it still runs on the tap below.
    EXPECT_EQ(button.clickedEvent.ListenerCount(), 1u);
    EXPECT_EQ(TextOf("AlertPanelText"), "second");
    EXPECT_EQ(TextOf("AlertPanelButtonText"), Texts::okButton);
    ASSERT_TRUE(Shown("AlertPanel"));

    // Nobody is signed in, so a leftover "gotopoints" action would be refused with a toast; the
    // empty list afterwards rules that out.
    system.toasts.clear();
    Tap("AlertPanelButton");
    EXPECT_FALSE(Shown("AlertPanel"));  // the second call's action, not "gotopoints"
    EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), "Login");
    EXPECT_TRUE(system.toasts.empty());
    EXPECT_EQ(sceneTaps, 1);
}

TEST_F(ShellTest, GoToPointsActionOpensThePointsScreenAndLeavesThePanelShown) {
    struct Case {
        bool signedIn;
        const char* screen;
    };
    // The signed-out case goes first because both share one scene and nothing here signs the user
    // out again. The header shows the points title in both, even where the gate keeps the login
    // screen.
    for (const Case& c : {Case{false, "Login"}, Case{true, "Offers"}}) {
        if (c.signedIn) SignIn();
        NotificationsManager::Instance().ShowAlertPanel(Texts::notEnoughPoints, Texts::goToPointsAction,
                                                        Texts::goToPlatformsButton);
        EXPECT_EQ(TextOf("AlertPanelButtonText"), Texts::goToPlatformsButton);
        // The keyword's own action, without the scene's binding of the button.
        NotificationsManager::Instance().UpdateAlertPanelButtonAction(Texts::goToPointsAction);
        engine.RunFrame(frame);
        EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), c.screen);
        EXPECT_TRUE(Shown("AlertPanel"));
        EXPECT_EQ(TextOf("HeaderTitle"), Texts::offersTitle);
    }
}

// The scene binds the button to hide the panel as well, so it does not stay over the
// points screen and take every later tap.
TEST_F(ShellTest, TappingThePointsPanelsButtonOpensThePointsScreenOnceAndHidesThePanel) {
    SignIn();
    NotificationsManager::Instance().ShowAlertPanel(Texts::notEnoughPoints, Texts::goToPointsAction,
                                                    Texts::goToPlatformsButton);
    // Kept as a point, so that the second tap lands on the same spot once the panel is gone. If
    // the panel had stayed, that tap would trigger the action again and raise the request count.
    const Vec2 button = Named("AlertPanelButton").Rect().WorldRect().Center();
    TapAt(button);
    EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), "Offers");
    EXPECT_FALSE(Shown("AlertPanel"));
    const std::size_t profileRequests = http.Count("/api/profile");
    EXPECT_EQ(profileRequests, 1u) << "the points screen asks for the balance";
    TapAt(button);
    EXPECT_EQ(http.Count("/api/profile"), profileRequests) << "a later tap does not open the screen again";
}

// With the desktop system: only the schemes the app uses are opened.
class DesktopShellTest : public ShellTest {
protected:
    // Replaces the recording system in the services, so addresses opened through the UIManager
    // reach the desktop one, which reports to the fixture's trace.
    void Configure(AppServices& s) override { s.system = &desktop; }
    DesktopSystem desktop{&trace};
};

TEST_F(DesktopShellTest, OpenURLRefusesSchemesTheAppDoesNotUse) {
    CapturedLog log;
    struct Case {
        const char* url;
        bool opened;
    };
    // The accepted addresses come first on purpose of the check below: a refused address leaves
    // LastOpenedUrl at the third row's messenger address, which differs from every refused row.
    // Plain http is refused although https is accepted.
    const Case cases[] = {
        {"https://college.test/terms", true},
        {"whatsapp://send?phone=+20100&text=من التطبيق", true},
        {"fb-messenger://user-thread/123", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://college.test/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        ui().OpenURL(c.url);
        EXPECT_EQ(desktop.LastOpenedUrl() == c.url, c.opened) << c.url;
    }
    auto opened = trace.OfKind("open_url");
    // Refused attempts are traced as well, giving one record per row in call order, 7 in all. The
    // size is asserted first because the loop pairs records and rows by index.
    ASSERT_EQ(opened.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(opened[i].fields["opened"], cases[i].opened);
    EXPECT_TRUE(log.Contains(LogLevel::warning, "javascript"));
}

}
