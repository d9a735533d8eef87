/*
 * Opens the topics screen against a scripted HTTP client, answers or drops the request, and then
 * checks the listed items, the stored topics, the loader and the toasts. The visible list and the
 * stored topics are checked apart because they change at different moments: reopening empties the
 * list at once, while the stored topics stay until a usable reply replaces them. The tests also
 * cover replies that arrive after the screen was left or loaded again, and the step from a tapped
 * topic to its courses.
 */
#include "tests/app/catalogue/CatalogueFixture.h"

namespace {

const std::string topicsPath = "/api/college/topics";

class TopicsScreenTest : public CatalogueFixture {
protected:
    SceneObject& TopicsList() { return *Topics().topicsListUI; }
    void OpenTopics() {
        GoTo("Topics");
        // Expects a single topics request on record, so a test that opens the screen twice calls
        // Forget in between. A failure here returns from this helper only, and the test itself
        // carries on.
        ASSERT_EQ(http.Count(topicsPath), 1u);
    }
};

TEST_F(TopicsScreenTest, OpeningTopicsRequestsThemBehindALoaderThatLeavesInputFree) {
    OpenTopics();
    const HttpRequest& request = *http.Find(topicsPath);
    EXPECT_EQ(request.url, std::string(apiBase) + topicsPath);
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(request, "Authorization"));
    EXPECT_TRUE(LoaderShown());
    // The loader is visible while input stays free, so the user can leave before the reply comes.
    EXPECT_FALSE(InputBlocked());
}

TEST_F(TopicsScreenTest, ReplyListsTheTopicsInOrder) {
    OpenTopics();
    Reply(topicsPath, R"({"data":[{"name":"برمجة","id":"3"},{"name":"تصميم","id":1},{"name":"لغات","id":"9"}]})");
    EXPECT_EQ(TopicNames(TopicsList()), (std::vector<std::string>{"برمجة", "تصميم", "لغات"}));
    // Fatal on purpose: the next line indexes the vector and must not run if the topics are
    // missing.
    ASSERT_EQ(Topics().topics.size(), 3u);
    EXPECT_EQ(Topics().topics[1].id, "1");
    EXPECT_FALSE(LoaderShown());
    EXPECT_EQ(Toasts(), 0u);
}

TEST_F(TopicsScreenTest, RepliesWithoutTopics) {
    struct Case {
        const char* name;
        std::string body;  // empty: no reply at all
        std::size_t toasts;
        // True where the topics stored by the earlier load must survive this reply.
        bool keepsEarlierTopics;
    };
    // An empty array is a valid answer: it replaces the stored topics without a toast. A missing
    // data member is silent too but replaces nothing. The other three rows toast once and keep
    // what was stored.
    const Case cases[] = {
        {"empty array", R"({"data":[]})", 0, false},
        {"no data member", R"({"status":"1"})", 0, true},
        {"body is no JSON object", "Service Unavailable", 1, true},
        {"data not convertible", R"({"data":[{"name":"a","id":{"x":1}}]})", 1, true},
        {"no reply", "", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenTopics();
        // Stores one topic first; without it, keeping and clearing the earlier topics would look
        // the same.
        Reply(topicsPath, R"({"data":[{"name":"قديم","id":"1"}]})");
        ASSERT_EQ(TopicNames(TopicsList()).size(), 1u);
        Forget();
        OpenTopics();  // reopening clears the list first
        EXPECT_TRUE(TopicNames(TopicsList()).empty());
        if (c.body.empty())
            NoReply(topicsPath);
        else
            Reply(topicsPath, c.body);
        EXPECT_EQ(Toasts(), c.toasts);
        EXPECT_FALSE(LoaderShown());
        // Even where the earlier topic is still stored, it is not put back on the screen.
        EXPECT_TRUE(TopicNames(TopicsList()).empty());
        EXPECT_EQ(Topics().topics.size(), c.keepsEarlierTopics ? 1u : 0u);
        Forget();
    }
}

TEST_F(TopicsScreenTest, LateReplyAfterLeavingIsIgnoredButHidesTheLoader) {
    OpenTopics();
    GoTo("Home");
    // Leaving the screen does not hide the loader; only the reply does.
    EXPECT_TRUE(LoaderShown());
    Reply(topicsPath, R"({"data":[{"name":"برمجة","id":"3"}]})");
    EXPECT_FALSE(LoaderShown());
    EXPECT_TRUE(TopicNames(TopicsList()).empty());
    EXPECT_TRUE(Topics().topics.empty());
}

TEST_F(TopicsScreenTest, ReplyToALoadThatWasReplacedIsNotShownTwice) {
    OpenTopics();
    GoTo("Topics");  // opened again before the reply
    ASSERT_EQ(http.Count(topicsPath), 2u);
    Reply(topicsPath, R"({"data":[{"name":"قديم","id":"1"}]})");
    EXPECT_TRUE(TopicNames(TopicsList()).empty());
    // The loader does not wait for both requests: the outdated reply hides it while the newer one
    // is still unanswered.
    EXPECT_FALSE(LoaderShown());
    Reply(topicsPath, R"({"data":[{"name":"برمجة","id":"3"}]})");
    EXPECT_EQ(TopicNames(TopicsList()), (std::vector<std::string>{"برمجة"}));
}

TEST_F(TopicsScreenTest, RequestThatCannotBeBuiltShowsTheAlert) {
    ClientManager::apiPath = "not an address";
    GoTo("Topics");
    EXPECT_EQ(ApiRequests(), 0u);
    EXPECT_EQ(Toasts(), 1u);
}

TEST_F(TopicsScreenTest, TappingATopicOpensItsCoursesAndRemembersIt) {
    OpenTopics();
    Reply(topicsPath, R"({"data":[{"name":"برمجة","id":"3"},{"name":"تصميم","id":17}]})");
    SceneObject* second = nullptr;
    // The list can hold inactive pooled items that still carry an old topic, so only active
    // children are compared. The id was sent as the number 17 but is stored as text.
    for (SceneObject* child : TopicsList().Children())
        if (child->ActiveSelf() && child->GetComponent<TopicItemController>()->topic.id == "17") second = child;
    ASSERT_NE(second, nullptr);
    // Fetched before the tap, because afterwards the item is inactive and the search above would
    // skip it.
    auto* controller = second->GetComponent<TopicItemController>();

    Tap(*second);
    EXPECT_EQ(Screen(), "Courses");
    ASSERT_EQ(http.Count("/api/college/topic_courses/"), 1u);
    EXPECT_EQ(http.Last().url, std::string(apiBase) + "/api/college/topic_courses/17");
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"));
    EXPECT_EQ(Courses().GetLastVisitedTopicId(), "17");
    EXPECT_TRUE(LoaderShown());
    // The topics list went back to the pool; the item keeps its topic.
    EXPECT_TRUE(TopicNames(TopicsList()).empty());
    EXPECT_FALSE(second->ActiveSelf());
    EXPECT_EQ(controller->topic.id, "17");
}

}  // namespace
