/*
 * Builds the app scene afresh for each test and checks its start-up state, its layout and its
 * reaction to touch. Layout tests follow one path: show the screen and section, take items from
 * the scene's ItemPool into a named list, run a frame so the list is laid out, then compare world
 * rectangles. Input tests queue pointer or wheel events that the next frame handles, and they
 * first call DisableLoader, because the blocker shown at start-up would take the events. Objects
 * are looked up by name, inactive ones included, so names must stay unique in the scene.
 */
#include "tests/app/scene/AppSceneFixture.h"

#include "app/account/CountryCodeHelper.h"
#include "app/account/UserAuthenticationController.h"
#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/HomeScreenManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/catalogue/TopicsManager.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/UIManager.h"
#include "app/course/CourseScreenManager.h"
#include "app/messaging/AppManager.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/OffersScreenManager.h"
#include "app/offers/TapJoyManager.h"
#include "app/profile/ProfileManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/AppTheme.h"
#include "engine/ItemPool.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextureImage.h"
#include "platform/services/VideoPlayerComponent.h"

namespace {

// Names that the tests and the fixture's Named() rely on. Renaming an object in the scene means
// changing it here as well, and a new object that reuses one of these names breaks the
// exactly-once check.
const char* const namedObjects[] = {
    "LoginScreen", "HomeScreen", "TopicsScreen", "CoursesScreen", "CourseScreen", "OffersScreen", "ProfileScreen",
    "FacebookLoginButton", "GoogleLoginButton", "Header", "HeaderTitle", "HomeButton", "TopicsButton",
    "CoursesButton", "OffersButton", "ProfileButton", "Loader", "InputBlocker", "ChatButton", "ChatPanel",
    "WhatsAppChatButton", "MessengerChatButton", "ExitPanel", "ExitConfirmButton", "ExitCancelButton",
    "WhatsAppPanel", "WhatsAppInput", "CountryDropdown", "WhatsAppSubmitButton", "NotificationPanel",
    "NotificationTitle", "NotificationBody", "AlertPanel", "AlertPanelText", "AlertPanelButton",
    "CourseSearchButton", "CourseSearchForm", "CourseSearchInput", "CourseSearchSubmit", "VideoContainer",
    "VideoCloseButton", "FeaturedList", "TopSellingList", "RecentList", "TopicsList", "CoursesList", "LessonsList",
    "LogoutButton",
};

// Checks that the live instance has awoken, that the scene holds one component of the type, and
// that its object carries the type's name. The ASSERT leaves this helper before the null pointer
// is used but does not end the calling test, so one missing manager still lets the others be
// reported.
template <typename M>
void ExpectManager(Scene& scene) {
    M* live = M::LiveInstance();
    ASSERT_NE(live, nullptr) << TypeName<M>();
    EXPECT_TRUE(live->HasAwoken()) << TypeName<M>();
    EXPECT_EQ(scene.FindObjectsOfType<M>(true).size(), 1u) << TypeName<M>();
    EXPECT_EQ(live->Object().Name(), TypeName<M>());
}

using AppSceneTest = AppSceneFixture;

TEST_F(AppSceneTest, ComesAliveWithSixteenManagersAndEveryNamedObjectOnce) {
    ExpectManager<AppManager>(scene());
    ExpectManager<ClientManager>(scene());
    ExpectManager<CountryCodeHelper>(scene());
    ExpectManager<CourseScreenManager>(scene());
    ExpectManager<CoursesManager>(scene());
    ExpectManager<HomeScreenManager>(scene());
    ExpectManager<ImageLoader>(scene());
    ExpectManager<IronSourceManager>(scene());
    ExpectManager<NavigationController>(scene());
    ExpectManager<NotificationsManager>(scene());
    ExpectManager<OffersScreenManager>(scene());
    ExpectManager<ProfileManager>(scene());
    ExpectManager<TapJoyManager>(scene());
    ExpectManager<TopicsManager>(scene());
    ExpectManager<UIManager>(scene());
    ExpectManager<UserAuthenticationController>(scene());

    // Counts inactive objects too, since panels and most screens are hidden at this point.
    for (const char* name : namedObjects) EXPECT_EQ(scene().FindAll(name, true).size(), 1u) << name;
}

// The fixture has already run one frame, so this is the state after the start steps and before
// anyone signs in. The search button is hidden here as well, though it belongs to the header
// rather than to a screen.
TEST_F(AppSceneTest, StartsOnTheLoginScreenWithTheOtherScreensHidden) {
    EXPECT_TRUE(Shown("LoginScreen"));
    for (const char* name : {"HomeScreen", "TopicsScreen", "CoursesScreen", "CourseScreen", "OffersScreen",
                             "ProfileScreen", "ChatPanel", "ExitPanel", "NotificationPanel", "AlertPanel",
                             "CourseSearchForm", "CourseSearchButton", "VideoContainer"})
        EXPECT_FALSE(Shown(name)) << name;
    // Navigation knows a screen by its short name, "Login", while the scene object is called
    // "LoginScreen". GoToScreen takes the short form too.
    EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), "Login");
    EXPECT_EQ(NavigationController::Instance().currentScreen.Get(), &Named("LoginScreen"));
    // The home button already counts as the current one while the login screen is still up.
    EXPECT_EQ(UIManager::Instance().currentActiveNavButton.Get(), &Named("HomeButton"));
    // The player sits inside a hidden container, so the lookup has to include inactive objects.
    EXPECT_EQ(UIManager::Instance().youtubePlayer.Get(), Named("VideoContainer").GetComponentInChildren<VideoPlayerComponent>(true));
}

// SetUp puts "http" into the static apiPath before the scene is built, so finding the configured
// address there proves that building the scene replaced it. A static would otherwise carry its
// value over from an earlier test.
TEST_F(AppSceneTest, SettingsComeFromTheServicesConfig) {
    EXPECT_EQ(ClientManager::apiPath, "https://college.test");
    EXPECT_EQ(ClientManager::Instance().baseApiPath, "https://college.test");
    EXPECT_EQ(UIManager::Instance().supportWhatsAppNumber, "+201000000000");
    EXPECT_EQ(UIManager::Instance().supportMessengerPageId, "1234567890");
}

TEST_F(AppSceneTest, ScreenIsAPortraitPhoneAndTheNavigationRunsRightToLeft) {
    EXPECT_EQ(scene().ScreenSize(), (Vec2{360, 640}));
    // Starts far beyond the screen's right edge so that the first button passes the comparison.
    // Each later button must then start further left than the one before it.
    float previousX = 1e9f;
    for (const char* name : {"HomeButton", "TopicsButton", "CoursesButton", "OffersButton", "ProfileButton"}) {
        Rect r = Named(name).Rect().WorldRect();
        EXPECT_LT(r.x, previousX) << name;
        EXPECT_GE(r.height, AppTheme::touchTarget) << name;
        EXPECT_GE(r.width, AppTheme::touchTarget) << name;
        // World y grows downwards, so y + height is the bottom edge. It must reach the foot of the
        // 640-high screen, with half a unit allowed for rounding.
        EXPECT_GE(r.y + r.height, 640 - 0.5f) << name;
        previousX = r.x;
        Text* label = Named(name).GetComponentInChildren<Text>(true);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->IsRightToLeft()) << name;
        EXPECT_FALSE(Named(name).GetComponentInChildren<Image>(true)->Sprite().empty()) << name;
    }
    // The first button in reading order ends exactly at the right edge of the 360-wide screen,
    // which leaves no gap beside it.
    EXPECT_EQ(Named("HomeButton").Rect().WorldRect().x + Named("HomeButton").Rect().WorldRect().width, 360);
    EXPECT_TRUE(Named("HeaderTitle").GetComponent<Text>()->IsRightToLeft());
}

TEST_F(AppSceneTest, EveryHomeListSitsThreeLevelsBelowItsSection) {
    for (const char* list : {"FeaturedList", "TopSellingList", "RecentList"}) {
        // Three steps up from the list must land on the object whose name contains "Section".
        // Adding or removing a wrapper between the two changes what this walk finds and fails the
        // test.
        SceneObject* container = Named(list).Parent()->Parent()->Parent();
        ASSERT_NE(container, nullptr);
        EXPECT_NE(container->Name().find("Section"), std::string::npos) << list;
        EXPECT_TRUE(container->IsDescendantOf(Named("HomeScreen"))) << list;
    }
}

TEST_F(AppSceneTest, ItemTemplatesMakeTheirNamedChildren) {
    ItemPool& pool = *scene().FindObjectOfType<ItemPool>(true);
    struct Case {
        const char* templateName;
        const char* list;
        std::vector<const char*> children;
    };
    // Each template is paired with a list to take it into and the child names that must be found
    // on the finished item.
    const Case cases[] = {
        {"TopicItem", "TopicsList", {"TopicName"}},
        {"CourseItem", "FeaturedList", {"CourseImage", "CourseName"}},
        {"LessonItem", "LessonsList", {"LessonTitle", "LessonPrice", "LessonButton"}},
    };
    for (const Case& c : cases) {
        // Take puts the item under the given list. The course checks below depend on that, as they
        // find the item again as a child of FeaturedList.
        SceneObject* item = pool.Take(c.templateName, Named(c.list));
        ASSERT_NE(item, nullptr) << c.templateName;
        EXPECT_EQ(item->Name(), c.templateName);
        for (const char* child : c.children) EXPECT_NE(item->FindChild(child), nullptr) << c.templateName << "/" << child;
    }
    SceneObject* course = Named("FeaturedList").FindChild("CourseItem");
    ASSERT_NE(course, nullptr);
    EXPECT_NE(course->FindChild("CourseImage")->GetComponent<TextureImage>(), nullptr);
    // The spinner must be a direct child of the course item, next to CourseImage and not inside
    // it, and is recognised by its tag together with an Image component.
    bool spinnerBesideImage = false;
    for (SceneObject* sibling : course->Children())
        if (sibling->Tag() == "Spinner" && sibling->GetComponent<Image>()) spinnerBesideImage = true;
    EXPECT_TRUE(spinnerBesideImage);
    EXPECT_TRUE(course->FindChild("CourseName")->GetComponent<Text>()->IsRightToLeft());
}

// A pooled item keeps its object between uses, so a size set by one kind of list could leak into
// the next. Here the column stretches the item beyond 300 units, and the row must bring the same
// object back to its own width of 128.
TEST_F(AppSceneTest, PooledCourseItemFitsARowAgainAfterAColumnStretchedIt) {
    // Lists are laid out while their screen is shown.
    Named("CoursesScreen").SetActive(true);
    Named("HomeScreen").SetActive(true);
    Named("FeaturedSection").SetActive(true);
    ItemPool& pool = *scene().FindObjectOfType<ItemPool>(true);
    SceneObject* item = pool.Take("CourseItem", Named("CoursesList"));
    // Taking an item does not size it for the test; the width is read after a frame has laid the
    // list out.
    engine.RunFrame(frame);
    EXPECT_GT(item->Rect().Width(), 300);
    pool.GiveBackAll();
    SceneObject* again = pool.Take("CourseItem", Named("FeaturedList"));
    // The width check means something only if the pool hands out the very object that was
    // stretched, so a different one ends the test here.
    ASSERT_EQ(again, item);
    engine.RunFrame(frame);
    EXPECT_EQ(again->Rect().Width(), 128);
}

TEST_F(AppSceneTest, AShortRightToLeftRowHugsTheRightEdge) {
    ItemPool& pool = *scene().FindObjectOfType<ItemPool>(true);
    Named("HomeScreen").SetActive(true);
    Named("FeaturedSection").SetActive(true);
    SceneObject* first = pool.Take("CourseItem", Named("FeaturedList"));
    SceneObject* second = pool.Take("CourseItem", Named("FeaturedList"));
    engine.RunFrame(frame);
    Rect viewport = Named("FeaturedViewport").Rect().WorldRect();
    // The first item's right edge lies 8 units inside the viewport: with a viewport ending at x =
    // 360 it would be at 352. Two items do not fill the row, so a row packed from the left would
    // fail this.
    EXPECT_NEAR(first->Rect().WorldRect().Max().x, viewport.Max().x - 8, 0.01);
    EXPECT_LT(second->Rect().WorldRect().x, first->Rect().WorldRect().x);
}

}

namespace {

TEST_F(AppSceneTest, ALongRightToLeftRowRestsOnItsFirstItemAndDragsRightToTheRest) {
    UIManager::Instance().DisableLoader();  // the start-up blocker would take the drags
    ItemPool& pool = *scene().FindObjectOfType<ItemPool>(true);
    Named("HomeScreen").SetActive(true);
    Named("FeaturedSection").SetActive(true);
    std::vector<SceneObject*> items;
    // Five items of width 128 take at least 640 units, more than the 360-wide screen, so the row
    // has somewhere to scroll.
    for (int i = 0; i < 5; ++i) items.push_back(pool.Take("CourseItem", Named("FeaturedList")));
    engine.RunFrame(frame);
    Rect viewport = Named("FeaturedViewport").Rect().WorldRect();
    EXPECT_NEAR(items.front()->Rect().WorldRect().Max().x, viewport.Max().x - 8, 0.01);

    // Queues a whole gesture, with a halfway move and a full move, and handles it in one frame.
    // The positions are checked straight afterwards, so the row must already be held within its
    // limits by then.
    auto drag = [&](float dx) {
        Vec2 start = viewport.Center();
        engine.QueuePointerDown(start);
        engine.QueuePointerMove(start + Vec2{dx / 2, 0});
        engine.QueuePointerMove(start + Vec2{dx, 0});
        engine.QueuePointerUp(start + Vec2{dx, 0});
        engine.RunFrame(frame);
    };
    // Nothing lies beyond the first item.
    drag(-100);
    EXPECT_NEAR(items.front()->Rect().WorldRect().Max().x, viewport.Max().x - 8, 0.01);
    // Far to the right: the last item comes to rest at the left edge.
    drag(2000);
    // The inset of 8 applies at this end too. The drag of 2000 is far longer than the row, so the
    // result shows the limit and not the distance dragged.
    EXPECT_NEAR(items.back()->Rect().WorldRect().x, viewport.x + 8, 0.01);
    drag(-2000);
    EXPECT_NEAR(items.front()->Rect().WorldRect().Max().x, viewport.Max().x - 8, 0.01);
}

}

namespace {

TEST_F(AppSceneTest, OpenSearchFormPushesTheCoursesListBelowItself) {
    SignIn();
    UIManager::Instance().GoToScreen("Courses");
    // The loader has to go after the change of screen and before the first tap, or its blocker
    // could take the tap meant for the search button.
    UIManager::Instance().DisableLoader();
    ItemPool& pool = *scene().FindObjectOfType<ItemPool>(true);
    SceneObject* first = pool.Take("CourseItem", Named("CoursesList"));
    pool.Take("CourseItem", Named("CoursesList"));
    engine.RunFrame(frame);
    ASSERT_TRUE(Shown("CourseSearchButton"));
    // Measured with the form closed, so that closing it later can be checked against the same
    // value. The first course rests one grid step below the top of the screen area.
    const float restingTop = first->Rect().WorldRect().y;
    EXPECT_FLOAT_EQ(restingTop, Named("Screens").Rect().WorldRect().y + AppTheme::grid);

    Tap("CourseSearchButton");
    ASSERT_TRUE(Shown("CourseSearchForm"));
    Rect form = Named("CourseSearchForm").Rect().WorldRect();
    Rect item = first->Rect().WorldRect();
    EXPECT_GE(item.y, form.Max().y);
    // The list's own viewport starts below the form too, so nothing scrolls under it.
    EXPECT_GE(Named("CoursesScroll").Rect().WorldRect().y, form.Max().y);
    // A tap at the top of the first course reaches the course, not the form.
    SceneObject* hit = engine.Pointer().HitTest({item.Center().x, item.y + 4});
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == first || hit->IsDescendantOf(*first)) << hit->Name();

    // The same button closes the form again, and the course must return to the exact height it had
    // before.
    Tap("CourseSearchButton");
    EXPECT_FALSE(Shown("CourseSearchForm"));
    EXPECT_FLOAT_EQ(first->Rect().WorldRect().y, restingTop);
    // Leaving the screen closes the form and the list keeps its full height.
    Tap("CourseSearchButton");
    // The tap above has just reopened the form, so this shows that navigation itself closes it.
    // The list's viewport then starts at the top of the screen area again, although the courses
    // screen is no longer the current one.
    UIManager::Instance().GoToScreen("Topics");
    EXPECT_FALSE(Shown("CourseSearchForm"));
    EXPECT_FLOAT_EQ(Named("CoursesScroll").Rect().WorldRect().y, Named("Screens").Rect().WorldRect().y);
}

TEST_F(AppSceneTest, HeaderTitleIsCentredAndClearOfTheHeaderButtons) {
    SignIn();
    for (const char* screen : {"Home", "Courses", "Profile"}) {
        SCOPED_TRACE(screen);
        UIManager::Instance().GoToScreen(screen);
        engine.RunFrame(frame);
        Rect header = Named("Header").Rect().WorldRect();
        Rect title = Named("HeaderTitle").Rect().WorldRect();
        // The title's box must be centred on the header itself, not on the space left over beside
        // the buttons, and the text must be centred within that box.
        EXPECT_FLOAT_EQ(title.Center().x, header.Center().x);
        EXPECT_EQ(Named("HeaderTitle").GetComponent<Text>()->Align(), TextAlign::center);
        for (const char* button : {"ChatButton", "CourseSearchButton"}) {
            // A button hidden on the current screen takes no part. For a visible one, the title's
            // box must begin at or after the button's right edge, so a long title cannot run under
            // it.
            if (!Shown(button)) continue;
            EXPECT_GE(title.x, Named(button).Rect().WorldRect().Max().x) << button;
        }
    }
}

TEST_F(AppSceneTest, HomeRowTakesSidewaysDragsAndTheWheelButNotVerticalDrags) {
    SignIn();
    UIManager::Instance().GoToScreen("Home");
    UIManager::Instance().DisableLoader();
    ItemPool& pool = *scene().FindObjectOfType<ItemPool>(true);
    Named("FeaturedSection").SetActive(true);
    std::vector<SceneObject*> items;
    // Six items of 128 units take at least 768, which leaves 408 or more to scroll on a 360-wide
    // screen. The drag of 100 below therefore stays clear of the far limit.
    for (int i = 0; i < 6; ++i) items.push_back(pool.Take("CourseItem", Named("FeaturedList")));
    engine.RunFrame(frame);
    ScrollView& row = *Named("FeaturedScroll").GetComponent<ScrollView>();
    // Offset 0 is the resting place at the first course, at the right-hand end. The offset grows
    // as the content is dragged to the right.
    ASSERT_FLOAT_EQ(row.Offset().x, 0);
    Rect view = Named("FeaturedScroll").Rect().WorldRect();

    auto drag = [&](Vec2 from, Vec2 by) {
        engine.QueuePointerDown(from);
        engine.QueuePointerMove(from + by * 0.5f);
        engine.QueuePointerMove(from + by);
        engine.QueuePointerUp(from + by);
        engine.RunFrame(frame);
    };
    // Mostly vertical: the home screen's scroll, not the row.
    drag(view.Center(), {10, -80});
    EXPECT_FLOAT_EQ(row.Offset().x, 0);

    // From the gap between the first two courses: the row moves on.
    Rect a = items[0]->Rect().WorldRect(), b = items[1]->Rect().WorldRect();
    // In this order the second course lies to the left of the first, so the gap runs from b's
    // right edge to a's left edge. It must be wider than 2 units for its midpoint to lie clearly
    // between the items.
    ASSERT_GT(a.x - b.Max().x, 2);
    // Pressing between two items must drag the row just as pressing on one does. Dragging 100
    // units to the right moves the offset from 0 to exactly 100.
    drag({(a.x + b.Max().x) / 2, a.Center().y}, {100, 0});
    EXPECT_FLOAT_EQ(row.Offset().x, 100);

    // A wheel turned down moves on towards the far end; turned up, back to the first course.
    engine.QueueScroll(view.Center(), {0, -1});
    engine.RunFrame(frame);
    EXPECT_GT(row.Offset().x, 100);
    // Twenty notches are meant to be more than enough to return, and the offset must stop at 0
    // instead of going below it.
    for (int i = 0; i < 20; ++i) engine.QueueScroll(view.Center(), {0, 1});
    engine.RunFrame(frame);
    EXPECT_FLOAT_EQ(row.Offset().x, 0);
}

}
