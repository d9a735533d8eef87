/*
 * Checks the home screen, which loads three course sections with three separate requests. Each
 * reply fills its own list and, if it brings courses, makes that section visible; opening the
 * screen again empties the lists and sends all three requests anew. The three loads share one
 * loader, and the first answer hides it, even a failed or outdated one. Items come from a pool and
 * go back to it, cleared, when the screen is left. Several tests rely on Reply answering the
 * oldest waiting request for a path.
 */
#include "tests/app/catalogue/CatalogueFixture.h"

namespace {

const std::string featured = "/api/college/featured_courses";
const std::string topSelling = "/api/college/top_selling_courses";
const std::string recent = "/api/college/new_courses";

class HomeScreenTest : public CatalogueFixture {
protected:
    SceneObject& FeaturedList() { return *Home().featuredListUI; }
    SceneObject& TopSellingList() { return *Home().topSellingListUI; }
    SceneObject& RecentList() { return *Home().recentListUI; }
    // The section is three levels above the list in the scene. A change to that nesting makes this
    // return the wrong object or dereference null.
    static SceneObject& Section(SceneObject& list) { return *list.Parent()->Parent()->Parent(); }

    void OpenHome() {
        GoTo("Home");
        // Exactly three waiting requests means that nothing is left over from earlier steps, so
        // each later Reply finds the request it is meant for.
        ASSERT_EQ(http.Unanswered(), 3u);
    }
    // Opening "Home" again while it is current reloads it.
    void ReopenHome() {
        GoTo("Home");
        ASSERT_EQ(http.Unanswered(), 3u);
    }
};

TEST_F(HomeScreenTest, OpeningHomeSendsTheThreeRequestsTogetherBehindABlockingLoader) {
    GoTo("Home");
    // Has to stop the test on a different count, because the loop below indexes the first three
    // requests. They are expected in the order featured, top selling, recent.
    ASSERT_EQ(ApiRequests(), 3u);
    const std::vector<std::string> expected = {std::string(apiBase) + featured, std::string(apiBase) + topSelling,
                                               std::string(apiBase) + recent};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i]);
        const HttpRequest& request = http.Requests()[i];
        EXPECT_EQ(request.url, expected[i]);
        EXPECT_EQ(request.method, "GET");
        EXPECT_TRUE(request.body.empty());
        EXPECT_FALSE(ScriptedHttpClient::HeaderValue(request, "Authorization"));
    }
    EXPECT_EQ(http.Unanswered(), 3u);
    EXPECT_TRUE(LoaderShown());
    EXPECT_TRUE(InputBlocked());
    for (SceneObject* list : {&FeaturedList(), &TopSellingList(), &RecentList()}) EXPECT_FALSE(Section(*list).ActiveSelf());
}

TEST_F(HomeScreenTest, EachReplyFillsItsOwnListInAnyOrderAndTheFirstHidesTheLoader) {
    OpenHome();
    Reply(recent, CoursesReply({{"3", "جديد", ""}, {"4", "أحدث", ""}}));
    // Two of the three replies are still outstanding here; the first one to arrive is enough to
    // release the screen.
    EXPECT_FALSE(LoaderShown());
    EXPECT_FALSE(InputBlocked());
    EXPECT_EQ(CourseNames(RecentList()), (std::vector<std::string>{"جديد", "أحدث"}));
    EXPECT_TRUE(Section(RecentList()).ActiveSelf());
    EXPECT_FALSE(Section(FeaturedList()).ActiveSelf());

    Reply(featured, CoursesReply({{"1", "مميز", ""}}));
    Reply(topSelling, CoursesReply({{"2", "الأكثر", ""}}));
    EXPECT_EQ(CourseNames(FeaturedList()), (std::vector<std::string>{"مميز"}));
    EXPECT_EQ(CourseNames(TopSellingList()), (std::vector<std::string>{"الأكثر"}));
    EXPECT_EQ(CourseNames(RecentList()).size(), 2u);
    EXPECT_EQ(CourseItems(FeaturedList())[0]->course.id, "1");
    EXPECT_EQ(CourseItems(FeaturedList())[0]->course.examPrice, 5);
    EXPECT_EQ(Toasts(), 0u);
}

TEST_F(HomeScreenTest, CourseInTwoSectionsGetsAnItemInEach) {
    OpenHome();
    const std::string both = CoursesReply({{"7", "بايثون", ""}});
    Reply(featured, both);
    Reply(recent, both);
    auto inFeatured = CourseItems(FeaturedList());
    auto inRecent = CourseItems(RecentList());
    ASSERT_EQ(inFeatured.size(), 1u);
    ASSERT_EQ(inRecent.size(), 1u);
    // Compares the addresses of the scene objects: an object has one parent, so sharing a single
    // item would take it out of the first list.
    EXPECT_NE(&inFeatured[0]->Object(), &inRecent[0]->Object());
    EXPECT_EQ(inFeatured[0]->course.id, "7");
    EXPECT_EQ(inRecent[0]->course.id, "7");
}

TEST_F(HomeScreenTest, RepliesThatBringNoCourses) {
    struct Case {
        const char* name;
        std::string body;  // empty: no reply at all
        std::size_t toasts;
    };
    const Case cases[] = {
        {"empty array", R"({"data":[]})", 0},
        {"no data member", R"({"message":"ok"})", 0},
        {"body is no JSON object", "<html>502 Bad Gateway</html>", 1},
        {"data not convertible", R"({"data":[{"id":"1","exam_price":null}]})", 1},
        {"no reply", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The featured section was visible and holds courses; the new section stays hidden.
        ReopenHome();
        Reply(featured, CoursesReply({{"1", "a", ""}}));
        Reply(topSelling, CoursesReply({}));
        Reply(recent, CoursesReply({}));
        ReopenHome();
        // Clears just the toasts. Forget would also drop the three requests that ReopenHome has
        // just sent, and the replies below would find none waiting.
        ForgetToasts();
        EXPECT_TRUE(LoaderShown());
        EXPECT_TRUE(CourseItems(FeaturedList()).empty());  // emptied when the request went out
        for (const std::string& path : {featured, recent}) {
            if (c.body.empty())
                NoReply(path);
            else
                Reply(path, c.body);
        }
        // Answers the third request as well. Otherwise it would still be waiting when the next
        // case opens the screen, and the check for exactly three would fail.
        Reply(topSelling, CoursesReply({}));
        // The case is played on two paths, so one toast per failure gives 2 and a quiet case gives
        // 0.
        EXPECT_EQ(Toasts(), 2 * c.toasts);
        EXPECT_FALSE(LoaderShown());
        EXPECT_TRUE(CourseItems(FeaturedList()).empty());
        EXPECT_TRUE(CourseItems(RecentList()).empty());
        EXPECT_TRUE(Section(FeaturedList()).ActiveSelf());  // never hidden again
        // This section has received no courses in any round, so it has had no reason to appear,
        // unlike the featured one, which stays visible even when empty.
        EXPECT_FALSE(Section(RecentList()).ActiveSelf());
        EXPECT_FALSE(Section(TopSellingList()).ActiveSelf());
        ForgetToasts();
    }
}

TEST_F(HomeScreenTest, NoNetworkShowsOneAlertPerSectionAndHidesTheLoader) {
    OpenHome();
    // All three fail before a frame runs, so the failures are delivered together in the single
    // frame below.
    for (const std::string& path : {featured, topSelling, recent}) http.Fail(path);
    Frame();
    EXPECT_EQ(Toasts(), 3u);
    // The total equals the count of the generic text, so no other toast was shown beside it.
    EXPECT_EQ(system.toasts.size(), 3u);
    EXPECT_FALSE(LoaderShown());
    EXPECT_FALSE(InputBlocked());
    for (SceneObject* list : {&FeaturedList(), &TopSellingList(), &RecentList()}) {
        EXPECT_TRUE(CourseItems(*list).empty());
        EXPECT_FALSE(Section(*list).ActiveSelf());
    }
}

TEST_F(HomeScreenTest, LateReplyAfterLeavingHomeOnlyHidesTheLoader) {
    OpenHome();
    GoTo("Topics");
    EXPECT_TRUE(LoaderShown());  // the topics screen is loading
    Reply(featured, CoursesReply({{"1", "a", ""}}));
    // The reply hides the loader even though the topics screen put it up, while its courses are
    // dropped and no pool item is taken. The courses screen differs: its late reply leaves the
    // loader alone.
    EXPECT_FALSE(LoaderShown());
    EXPECT_TRUE(CourseItems(FeaturedList()).empty());
    EXPECT_FALSE(Section(FeaturedList()).ActiveSelf());
    EXPECT_TRUE(Pool().TakenItems().empty());
    EXPECT_EQ(Toasts(), 0u);
}

TEST_F(HomeScreenTest, LeavingHomeGivesEveryItemBackClearedWithItsPlaceholder) {
    OpenHome();
    Reply(featured, CoursesReply({{"1", "a", "https://pictures.test/1.png"}, {"2", "b", ""}}));
    ASSERT_EQ(http.Last().url, "https://pictures.test/1.png");
    // These pointers are read again after the screen is left, which works because the pool keeps
    // the items instead of destroying them.
    auto items = CourseItems(FeaturedList());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[1]->imageSpinner->ActiveSelf());  // an empty address hides the spinner

    GoTo("Topics");
    EXPECT_TRUE(CourseItems(FeaturedList()).empty());
    EXPECT_TRUE(Pool().TakenItems().empty());
    EXPECT_TRUE(http.WasCancelled(RequestIndex("https://pictures.test/1.png")));  // dropped with the screen
    for (CourseItemController* item : items) {
        EXPECT_FALSE(item->Object().ActiveSelf());
        EXPECT_TRUE(item->course.id.empty());
        EXPECT_TRUE(item->course.name.empty());
        EXPECT_EQ(item->courseName->GetText(), "");
        EXPECT_EQ(item->courseImage->GetTexture(), nullptr);
        EXPECT_EQ(item->courseImage->GetColor(), Color::FromBytes(212, 212, 212, 255));
        // The second item had hidden its spinner for lack of a picture. Going back must undo that,
        // or the next course to use the item would load its picture with no spinner.
        EXPECT_TRUE(item->imageSpinner->ActiveSelf());
    }
}

TEST_F(HomeScreenTest, ReplyToALoadThatWasReplacedOnlyHidesTheLoader) {
    OpenHome();
    GoTo("Home");  // opened again before the first replies came
    // Both loads now wait on the same path. The first Reply below answers the replaced one and its
    // course is dropped; the second answers the current one and fills the list.
    ASSERT_EQ(http.Count(featured), 2u);
    // The first load's replies arrive after the second load went out.
    Reply(featured, CoursesReply({{"1", "قديم", ""}}));
    EXPECT_FALSE(LoaderShown());
    EXPECT_TRUE(CourseItems(FeaturedList()).empty());
    Reply(featured, CoursesReply({{"2", "جديد", ""}}));
    EXPECT_EQ(CourseNames(FeaturedList()), (std::vector<std::string>{"جديد"}));
    // Fails the older of the two waiting top-selling requests, the one from the replaced load.
    NoReply(topSelling);  // the replaced load failing says nothing either
    EXPECT_EQ(Toasts(), 0u);
}

TEST_F(HomeScreenTest, RequestsThatCannotBeBuiltShowTheAlertEachAndReleaseTheScreen) {
    // Set before the screen is opened, so that all three requests fail while being built: none is
    // sent and three toasts appear.
    ClientManager::apiPath = "http";  // no usable address
    GoTo("Home");
    EXPECT_EQ(ApiRequests(), 0u);
    EXPECT_EQ(Toasts(), 3u);
    // No reply will ever come to hide it: a blocking loader left up would freeze the app.
    EXPECT_FALSE(LoaderShown());
    EXPECT_FALSE(UIManager::Instance().loaderInputDisabler->ActiveSelf());
}

}  // namespace
