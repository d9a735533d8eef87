/*
 * Drives the courses screen through loading, searching and tapping. The tests watch two things
 * that can differ: `courses`, the list last loaded, and the items on show. Starting a load clears
 * the items at once but leaves `courses` until a readable reply replaces it, and a search changes
 * the items alone. A reply counts only while the screen is open and the load is the latest one.
 * Unlike the home screen, a failed reply raises no toast here; only a request that cannot be built
 * does.
 */
#include "tests/app/catalogue/CatalogueFixture.h"

#include "engine/ui/TextInput.h"

namespace {

// Ends in a slash because the topic id is appended. The same text then picks the waiting request
// in Reply.
const std::string topicCourses = "/api/college/topic_courses/";
const std::string userCourses = "/api/college/user_courses";

class CoursesScreenTest : public CatalogueFixture {
protected:
    SceneObject& CoursesList() { return *Courses().coursesListUI; }

    // The courses screen with a topic's courses on it.
    void ShowTopicCourses(const std::string& topicId, const std::vector<CourseRow>& rows) {
        // The screen has to be open before the reply comes, since a reply that arrives on another
        // screen is ignored.
        GoTo("Courses");
        Courses().LoadTopicCourses(topicId);
        Reply(topicCourses + topicId, CoursesReply(rows));
    }

    // The names are read straight after the call with no frame between, so the search has to fill
    // the list before it returns. The input lives just for this call.
    std::vector<std::string> SearchFor(const std::string& text) {
        TextInput input;
        input.SetText(text);
        Courses().SearchCourses(&input);
        return CourseNames(CoursesList());
    }
};

TEST_F(CoursesScreenTest, TopicCoursesAreRequestedWithoutAuthorizationAndTheTopicRemembered) {
    GoTo("Courses");
    Courses().LoadTopicCourses("12");
    const HttpRequest& request = http.Last();
    EXPECT_EQ(request.url, std::string(apiBase) + topicCourses + "12");
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(request, "Authorization"));
    EXPECT_EQ(Courses().GetLastVisitedTopicId(), "12");
    EXPECT_TRUE(LoaderShown());
    // Input stays free, so the user can leave or choose another topic while a load is running. The
    // late-reply tests below cover what follows from that.
    EXPECT_FALSE(InputBlocked());

    Reply(topicCourses + "12", CoursesReply({{"1", "بايثون", ""}, {"2", "جافا", ""}}));
    EXPECT_EQ(CourseNames(CoursesList()), (std::vector<std::string>{"بايثون", "جافا"}));
    EXPECT_EQ(Courses().courses.size(), 2u);
    EXPECT_FALSE(LoaderShown());
}

TEST_F(CoursesScreenTest, AnIdThatIsNoPlainPathSegmentIsEscaped) {
    GoTo("Courses");
    Courses().LoadTopicCourses("3/../../admin?x=1");
    // The slashes, the question mark and the equals sign are escaped, while the dots stay. The id
    // thus remains one path segment and cannot climb to another address or add a query.
    EXPECT_EQ(http.Last().url, std::string(apiBase) + topicCourses + "3%2F..%2F..%2Fadmin%3Fx%3D1");
    // The id is remembered as it was given, not in its escaped form, so loading it again does not
    // escape it twice.
    EXPECT_EQ(Courses().GetLastVisitedTopicId(), "3/../../admin?x=1");
}

TEST_F(CoursesScreenTest, UserCoursesCarryTheSessionAndLeaveTheLastTopicAlone) {
    ShowTopicCourses("5", {{"1", "a", ""}});
    Courses().LoadUserCourses();
    const HttpRequest& request = http.Last();
    EXPECT_EQ(request.url, std::string(apiBase) + userCourses);
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(request, "Authorization"), "Bearer session-token");
    EXPECT_TRUE(CourseNames(CoursesList()).empty());  // cleared while loading
    EXPECT_TRUE(LoaderShown());
    Reply(userCourses, CoursesReply({{"9", "دوراتي", ""}}));
    EXPECT_EQ(CourseNames(CoursesList()), (std::vector<std::string>{"دوراتي"}));
    // Loading the user's own courses does not touch the remembered topic, which remains the 5 from
    // the first load.
    EXPECT_EQ(Courses().GetLastVisitedTopicId(), "5");
}

TEST_F(CoursesScreenTest, RepliesWithoutCourses) {
    struct Case {
        const char* name;
        std::string body;  // empty: no reply at all
        bool loaderHidden;
    };
    const Case cases[] = {
        {"empty array", R"({"data":[]})", true},
        {"no data member", R"({"message":"none"})", true},
        // Unreadable replies change nothing and say nothing; the loader waits for the next load.
        {"body is no JSON object", "<html>500</html>", false},
        {"data not convertible", R"({"data":[{"id":"1","certificate_price":"many"}]})", false},
        {"no reply", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads one old course first, so that a kept list (size 1) can be told from an emptied one
        // (size 0).
        ShowTopicCourses("5", {{"1", "قديم", ""}});
        Courses().LoadTopicCourses("6");
        if (c.body.empty())
            NoReply(topicCourses + "6");
        else
            Reply(topicCourses + "6", c.body);
        EXPECT_EQ(Toasts(), 0u);
        EXPECT_EQ(LoaderShown(), !c.loaderHidden);
        EXPECT_TRUE(CourseNames(CoursesList()).empty());
        const bool emptied = std::string(c.name) == "empty array";
        // Only a real empty array replaces the loaded list. A reply without a data member hides
        // the loader too, but the old course stays in `courses` although nothing is on show.
        EXPECT_EQ(Courses().courses.size(), emptied ? 0u : 1u);
        Forget();
    }
}

TEST_F(CoursesScreenTest, LateReplyAfterLeavingIsIgnoredAndLeavesTheLoaderAlone) {
    GoTo("Courses");
    Courses().LoadTopicCourses("5");
    GoTo("Topics");  // whose loading shows the loader
    Reply(topicCourses + "5", CoursesReply({{"1", "a", ""}}));
    // The loader now belongs to the topics screen, so the late courses reply must not hide it.
    EXPECT_TRUE(LoaderShown());
    EXPECT_TRUE(Courses().courses.empty());
    EXPECT_TRUE(CourseNames(CoursesList()).empty());
}

TEST_F(CoursesScreenTest, OnlyTheLatestRequestedListIsShown) {
    // The user went back and opened another topic before the first list came.
    GoTo("Courses");
    Courses().LoadTopicCourses("5");
    Courses().LoadTopicCourses("6");
    // Answers the first load while the second still waits. Its courses are dropped and the loader
    // stays up, until the reply for topic 6 fills the list and hides it.
    Reply(topicCourses + "5", CoursesReply({{"1", "من الموضوع الأول", ""}}));
    EXPECT_TRUE(CourseNames(CoursesList()).empty());
    EXPECT_TRUE(Courses().courses.empty());
    EXPECT_TRUE(LoaderShown());
    Reply(topicCourses + "6", CoursesReply({{"2", "من الموضوع الثاني", ""}}));
    EXPECT_EQ(CourseNames(CoursesList()), (std::vector<std::string>{"من الموضوع الثاني"}));
    EXPECT_FALSE(LoaderShown());
    EXPECT_EQ(Courses().GetLastVisitedTopicId(), "6");
}

TEST_F(CoursesScreenTest, RequestThatCannotBeBuiltShowsTheAlert) {
    GoTo("Courses");
    // Without a base address there is nothing to send to. Both loads give up before reaching the
    // HTTP client, which makes two toasts and no requests.
    ClientManager::apiPath = "";
    Courses().LoadTopicCourses("5");
    Courses().LoadUserCourses();
    EXPECT_EQ(ApiRequests(), 0u);
    EXPECT_EQ(Toasts(), 2u);
}

TEST_F(CoursesScreenTest, SearchIsAnOrdinalCaseSensitiveSubstringOfTheName) {
    ShowTopicCourses("5", {{"1", "Python basics", ""},
                           {"2", "Advanced python", ""},
                           {"3", "", ""},
                           {"4", "البرمجة بلغة بايثون", ""},
                           {"5", "Java", ""}});
    // The full list in reply order, including the course with an empty name. It is expected both
    // for an empty search and for one that matches nothing.
    const std::vector<std::string> all = {"Python basics", "Advanced python", "", "البرمجة بلغة بايثون", "Java"};
    struct Case {
        const char* text;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"", all},
        {"python", {"Advanced python"}},
        {"Python", {"Python basics"}},
        {"PYTHON", all},  // no match shows everything
        {"thon", {"Python basics", "Advanced python"}},
        {"بايثون", {"البرمجة بلغة بايثون"}},
        {" basics", {"Python basics"}},
        {"basics ", all},  // not trimmed
        {"Rust", all},
        {"Java", {"Java"}},
    };
    // The cases run on one loaded list. \"python\" finds just the second course because the first
    // has a capital P, while \"thon\" finds both. \"basics \" with its trailing space matches no
    // name and so brings back all five.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SearchFor(c.text), c.shown);
        EXPECT_EQ(Courses().courses.size(), 5u);  // the search never narrows the list it starts from
    }
    EXPECT_EQ(ApiRequests(), 1u);  // and sends nothing
}

TEST_F(CoursesScreenTest, SearchBeforeAnyListShowsNothing) {
    GoTo("Courses");
    EXPECT_TRUE(SearchFor("").empty());
    // A search without a match falls back to the whole loaded list, and here that list is empty.
    EXPECT_TRUE(SearchFor("x").empty());
}

TEST_F(CoursesScreenTest, SearchFormRunsTheSearchFromItsButtonAndFromTheKeyboard) {
    ShowTopicCourses("5", {{"1", "Python", ""}, {"2", "Java", ""}});
    SceneObject* form = UIManager::Instance().courseSearchForm.Get();
    ASSERT_NE(form, nullptr);
    // The form has to be on show for the tap on its button to reach anything.
    UIManager::Instance().ToggleSearch();
    auto* input = form->GetComponentInChildren<TextInput>();
    ASSERT_NE(input, nullptr);
    input->SetTextFromUser("Java");
    input->Submit();
    EXPECT_EQ(CourseNames(CoursesList()), (std::vector<std::string>{"Java"}));
    // Just Java is on show at this point, so finding Python proves that the search starts from the
    // loaded list and not from the visible items.
    input->SetTextFromUser("Py");
    SceneObject* button = form->FindDescendant("CourseSearchSubmit");
    ASSERT_NE(button, nullptr);
    Tap(*button);
    EXPECT_EQ(CourseNames(CoursesList()), (std::vector<std::string>{"Python"}));
}

TEST_F(CoursesScreenTest, ItemShowsTheNamePlaceholderAndAsksForThePicture) {
    ShowTopicCourses("5", {{"1", "بايثون", "https://pictures.test/p.png"}, {"2", "بلا صورة", ""}});
    auto items = CourseItems(CoursesList());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->courseName->GetText(), "بايثون");
    EXPECT_TRUE(items[0]->courseName->IsRightToLeft());
    EXPECT_EQ(items[0]->courseImage->GetTexture(), nullptr);
    EXPECT_EQ(items[0]->courseImage->GetColor(), Color::FromBytes(212, 212, 212, 255));
    EXPECT_TRUE(items[0]->imageSpinner->ActiveSelf());
    // The second course has no picture address and sends nothing, so the last request is the first
    // course's picture. It goes to another host and must not carry the session.
    EXPECT_EQ(http.Last().url, "https://pictures.test/p.png");
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"));
    // An empty address: spinner hidden, grey placeholder kept, nothing requested.
    EXPECT_FALSE(items[1]->imageSpinner->ActiveSelf());
    EXPECT_EQ(items[1]->courseImage->GetColor(), Color::FromBytes(212, 212, 212, 255));
    EXPECT_EQ(http.Count("pictures.test"), 1u);
}

TEST_F(CoursesScreenTest, TappingACourseOpensItWithTheIdReadBeforeTheScreenChange) {
    ShowTopicCourses("5", {{"1", "a", ""}, {"17", "b", ""}});
    // The second item is used so that id 17 cannot be confused with the first course. The pointer
    // stays usable after the tap because the item returns to the pool and is not destroyed.
    CourseItemController* item = CourseItems(CoursesList())[1];
    UIManager::Instance().DisableLoader();
    // Marks where the trace stands now, so the loop below skips what was recorded while the list
    // was loading.
    const std::size_t before = trace.Records().size();

    Tap(item->Object());
    EXPECT_EQ(Screen(), "Course");
    EXPECT_TRUE(LoaderShown());
    EXPECT_FALSE(InputBlocked());
    // The item went back to the pool (its course cleared) after the course was asked for.
    EXPECT_FALSE(item->Object().ActiveSelf());
    // Leaving the screen wipes the item's course. Had the id been read after the screen change, it
    // would have been empty.
    EXPECT_TRUE(item->course.id.empty());
    auto records = trace.Records();
    std::vector<std::string> order;
    // Keeps two kinds of record, the request for course 17 and any screen change, so their
    // relative order can be compared as a plain list.
    for (std::size_t i = before; i < records.size(); ++i) {
        const auto& r = records[i];
        if (r.kind == "request" && r.fields.value("url", "").find("/api/college/show_course/17") != std::string::npos)
            order.push_back("LoadCourse");
        if (r.kind == "screen") order.push_back("screen " + r.fields.value("asked", ""));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"LoadCourse", "screen Course"}));
    EXPECT_EQ(Courses().courses.size(), 2u);
}

}  // namespace
