/*
 * Drives the course screen against a scripted HTTP client and checks what it asks for, shows and
 * forgets. A load is a chain of three requests: the course, the signed-in user's lessons of it,
 * then the course's full list of lessons. A test plays the server with Reply or NoReply and reads
 * the fields, the item states, the toasts and the loader. Table rows share one screen, so a row
 * leaves for "Home" and calls Forget before the next one starts. Several tests are about timing:
 * what a reply may still do once the user has left or opened another course.
 */
#include "tests/app/course/CourseFixture.h"

#include "engine/ui/TextureImage.h"
#include "platform/http/HttpClient.h"

namespace {

using CourseScreenTest = CourseFixture;

// The user's token goes out with the middle request only; the course and its list of lessons are
// asked for without an Authorization header. The request counts 1, 2, 3 show that each request
// waits for the reply before it.
TEST_F(CourseScreenTest, TheChainSendsEachRequestFromThePreviousReplyWithItsHeader) {
    Open("7");
    ASSERT_EQ(ApiRequests(), 1u);
    EXPECT_EQ(http.Last().url, std::string(apiBase) + "/api/college/show_course/7");
    EXPECT_EQ(http.Last().method, "GET");
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"));
    EXPECT_TRUE(LoaderShown());

    Reply("/api/college/show_course/7", Data(CourseJson("7")));
    ASSERT_EQ(ApiRequests(), 2u);
    EXPECT_EQ(http.Last().url, std::string(apiBase) + "/api/college/user_course_lessons/7");
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"), "Bearer session-token");
    EXPECT_TRUE(LoaderShown());

    Reply("/api/college/user_course_lessons/7", Data(Lessons(1)));
    ASSERT_EQ(ApiRequests(), 3u);
    EXPECT_EQ(http.Last().url, std::string(apiBase) + "/api/college/course_lessons/7");
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"));
    EXPECT_TRUE(LoaderShown()) << "hidden only once the lessons are shown";

    Reply("/api/college/course_lessons/7", Data(Lessons(3)));
    EXPECT_FALSE(LoaderShown());
    EXPECT_EQ(States(), (std::vector<LessonState>{W, B, L}));
    EXPECT_EQ(Toasts(), 0u);
}

// An item's state comes from comparing its order with the number owned: up to that number it can
// be watched, one above it can be bought, and the rest are locked. With 2 owned, orders 1 and 2
// are watchable, 3 is buyable, 4 and 5 are locked. The order itself is compared, not the place in
// the list, so with 0 owned a lesson of order 0 is already watchable.
TEST_F(CourseScreenTest, EachLessonsStateFollowsTheCountOfOwnedLessons) {
    struct Case {
        const char* name;
        int owned;
        std::vector<int> orders;
        std::vector<LessonState> states;
    };
    const std::vector<Case> cases = {
        {"owns none of five", 0, {1, 2, 3, 4, 5}, {B, L, L, L, L}},
        {"owns two of five", 2, {1, 2, 3, 4, 5}, {W, W, B, L, L}},
        {"owns all three", 3, {1, 2, 3}, {W, W, W}},
        {"order 0 is always watch", 0, {0, 1, 2}, {W, B, L}},
        {"owns more than listed", 4, {1, 2}, {W, W}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json lessons = nlohmann::json::array();
        for (int order : c.orders) lessons.push_back(LessonJson(order));
        Load("1", c.owned, lessons);
        EXPECT_EQ(States(), c.states);
        GoTo("Home");
        Frame();
        Forget();
    }
}

TEST_F(CourseScreenTest, ShowsTheCourseItsPricesOptionsAndLessonDetails) {
    auto& screen = CourseScreen();
    // The price text sits two levels below the group of options, so its grandparent's children are
    // the options themselves. They must start hidden, or the same loop after the load would prove
    // nothing.
    for (auto* option : screen.courseCertificatePrice->Object().Parent()->Parent()->Children())
        EXPECT_FALSE(option->ActiveSelf()) << option->Name() << " hidden before a course is shown";
    Load("3", 1, Lessons(2, 15));
    EXPECT_EQ(screen.courseName->GetText(), "كورس 3");
    EXPECT_EQ(screen.courseDescription->GetText(), "وصف الكورس");
    EXPECT_TRUE(screen.courseDescriptionLabel->ActiveSelf());
    EXPECT_EQ(screen.courseExamPrice->GetText(), "20");
    EXPECT_EQ(screen.courseCertificatePrice->GetText(), "30");
    EXPECT_EQ(screen.courseExamAndCertificatePrice->GetText(), "45");
    for (auto* option : screen.courseCertificatePrice->Object().Parent()->Parent()->Children())
        EXPECT_TRUE(option->ActiveSelf()) << option->Name();
    auto items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->lessonTitle->GetText(), "الدرس 2");
    EXPECT_EQ(items[1]->lessonPrice->GetText(), "15");
    EXPECT_EQ(items[1]->lesson.videoUrl, "https://www.youtube.com/watch?v=L2");
}

TEST_F(CourseScreenTest, AnEmptyDescriptionHidesItAndItsCaption) {
    Open("10");
    Reply("/api/college/show_course/10", Data(CourseJson("10", "")));
    EXPECT_FALSE(CourseScreen().courseDescription->Object().ActiveSelf());
    EXPECT_FALSE(CourseScreen().courseDescriptionLabel->ActiveSelf());
    // The next course with a description shows both again.
    Open("2");
    Reply("/api/college/show_course/2", Data(CourseJson("2")));
    EXPECT_TRUE(CourseScreen().courseDescription->Object().ActiveSelf());
    EXPECT_TRUE(CourseScreen().courseDescriptionLabel->ActiveSelf());
}

// An empty array is a good reply that ends the load, so the loader goes. A reply without "data" is
// a different case and leaves it shown, as the table of failures further down checks.
TEST_F(CourseScreenTest, AnEmptyLessonsArrayShowsNoItemAndHidesTheLoader) {
    Load("4", 0, nlohmann::json::array());
    EXPECT_TRUE(Items().empty());
    EXPECT_FALSE(LoaderShown());
}

TEST_F(CourseScreenTest, ReopeningReplacesTheItemsAndTheContainerKeepsToItsList) {
    Load("1", 0, Lessons(5));
    engine.UpdateLayout();
    // The container is the list's parent, and its height has to equal the list's. Comparing with
    // the first load as well catches a height that adds up over the visits.
    SceneObject& container = *CourseScreen().lessonsListUI->Parent();
    const float first = container.Rect().Height();
    const float list = CourseScreen().lessonsListUI->Rect().Height();
    for (int visit = 0; visit < 3; ++visit) {
        GoTo("Home");
        Forget();
        Load("1", 0, Lessons(5));
    }
    Frame();
    EXPECT_EQ(Items().size(), 5u);
    EXPECT_EQ(CourseScreen().lessonsListUI->ChildCount(), 5u) << "the old items are gone, not pooled";
    engine.UpdateLayout();
    EXPECT_FLOAT_EQ(container.Rect().Height(), first);
    EXPECT_FLOAT_EQ(container.Rect().Height(), list);
}

// The name form is opened first so that there is something to close. The list's children go at the
// end of a frame, hence the frame before the checks.
TEST_F(CourseScreenTest, LeavingTheScreenEmptiesItsFieldsListAndForm) {
    Load("1", 0, Lessons(2));
    CourseScreen().OpenNameForm();
    GoTo("Home");
    Frame();
    EXPECT_EQ(CourseScreen().courseName->GetText(), "");
    EXPECT_EQ(CourseScreen().courseExamPrice->GetText(), "");
    EXPECT_EQ(CourseScreen().courseImage->GetTexture(), nullptr);
    EXPECT_EQ(CourseScreen().lessonsListUI->ChildCount(), 0u);
    EXPECT_FALSE(CourseScreen().nameForm->ActiveSelf());
    // Kept until the next replies replace them.
    EXPECT_EQ(CourseScreen().course.id, "1");
    EXPECT_EQ(CourseScreen().lessons.size(), 2u);
}

// A course reply that brings no course leaves no course behind: the lessons are asked
// for with an empty id, as on a first open, and the fields stay empty.
TEST_F(CourseScreenTest, ACourseReplyWithoutACourseEmptiesTheHeldCourse) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: no reply
        bool alert;
    };
    // The toast depends on whether the reply can be read as a course. A missing reply, text that
    // is no JSON, a null price or an array under "data" raises one; a readable object without
    // "data" does not, though the held course is emptied in that case too.
    const std::vector<Case> cases = {
        {"not JSON", std::string("<html>"), true},
        {"no reply", std::nullopt, true},
        {"not convertible", R"({"data":{"id":"2","exam_price":null}})", true},
        {"data is no object", R"({"data":[1]})", true},
        {"no data", R"({"message":"not found"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load("1", 2, Lessons(3));
        ASSERT_EQ(CourseScreen().course.id, "1");
        GoTo("Home");
        Forget();
        Open("2");
        // The rows with a body share the status 404 and still differ in their toasts: the body
        // decides, not the status.
        if (c.body)
            Reply("/api/college/show_course/2", *c.body, 404);
        else
            NoReply("/api/college/show_course/2");
        EXPECT_EQ(Toasts(), c.alert ? 1u : 0u);
        EXPECT_EQ(CourseScreen().course.id, "");
        EXPECT_EQ(CourseScreen().courseName->GetText(), "");
        EXPECT_EQ(CourseScreen().courseExamPrice->GetText(), "");
        ASSERT_NE(http.FindLast("user_course_lessons"), nullptr);
        EXPECT_EQ(http.FindLast("user_course_lessons")->url, std::string(apiBase) + "/api/college/user_course_lessons/");
        Reply("/api/college/user_course_lessons/", R"({"message":"bad id"})", 400);
        // The leading slash matters: "/course_lessons/" is not part of "/user_course_lessons/",
        // where an underscore stands before "course", so the search passes over the second
        // request.
        EXPECT_EQ(http.FindLast("/course_lessons/")->url, std::string(apiBase) + "/api/college/course_lessons/");
        GoTo("Home");
        Forget();
    }
}

TEST_F(CourseScreenTest, FailuresOfTheLessonRequestsStopTheChainWithTheLoaderShown) {
    struct Case {
        const char* name;
        const char* path;
        std::optional<std::string> body;
        bool alert;
        bool lessonsAsked;
    };
    // The path says which step of the chain fails, and lessonsAsked whether the last request had
    // gone out by then. A failed reply about the user's lessons stops the chain before it; in the
    // last four rows it was already sent, and its unusable reply leaves the list empty.
    const std::vector<Case> cases = {
        {"user's lessons not JSON", "/api/college/user_course_lessons/1", std::string("oops"), true, false},
        {"user's lessons no reply", "/api/college/user_course_lessons/1", std::nullopt, true, false},
        {"user's lessons not convertible", "/api/college/user_course_lessons/1", R"({"data":[{"price":null}]})", true,
         false},
        {"lessons not JSON", "/api/college/course_lessons/1", std::string("[]"), true, true},
        {"lessons no reply", "/api/college/course_lessons/1", std::nullopt, true, true},
        {"lessons no data", "/api/college/course_lessons/1", R"({"message":"x"})", false, true},
        {"lessons price null", "/api/college/course_lessons/1", R"({"data":[{"id":"1","price":null}]})", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open("1");
        Reply("/api/college/show_course/1", Data(CourseJson("1")));
        // Rows that fail at the last request need the second one answered first; the other rows
        // must leave it pending for their own reply.
        if (std::string(c.path).find("user_") == std::string::npos)
            Reply("/api/college/user_course_lessons/1", Data(Lessons(1)));
        ForgetToasts();
        const std::size_t before = Requests("/api/college/course_lessons/1");
        if (c.body)
            Reply(c.path, *c.body);
        else
            NoReply(c.path);
        EXPECT_EQ(Toasts(), c.alert ? 1u : 0u);
        EXPECT_TRUE(Items().empty());
        EXPECT_TRUE(LoaderShown());
        if (!c.lessonsAsked) {
            EXPECT_EQ(Requests("/api/college/course_lessons/1"), before);
        }
        GoTo("Home");
        Forget();
    }
}

// Without "data" (the server's refusal) the user owns nothing of this course, whatever
// the previous course's count was.
TEST_F(CourseScreenTest, AUsersLessonsReplyWithoutDataCountsNoOwnedLesson) {
    // A count of 2 left over from course 1 would make the first two lessons of course 5 watchable;
    // the expected states start with a buyable one, which needs a count of 0.
    Load("1", 2, Lessons(4));
    ASSERT_EQ(States(), (std::vector<LessonState>{W, W, B, L}));
    GoTo("Home");
    Forget();
    Open("5");
    Reply("/api/college/show_course/5", Data(CourseJson("5")));
    Reply("/api/college/user_course_lessons/5", R"({"message":"Unauthenticated."})", 401);
    Reply("/api/college/course_lessons/5", Data(Lessons(4)));
    EXPECT_EQ(States(), (std::vector<LessonState>{B, L, L, L}));
    EXPECT_EQ(Toasts(), 0u);
}

TEST_F(CourseScreenTest, ASignedOutLoadSkipsTheUsersLessons) {
    Open("1");
    // Signing out after the course request has gone shows that the flag is read when the course
    // reply arrives, not when the screen opens. The chain then goes straight from the course to
    // the list of lessons.
    CourseScreen().userAuthenticated->BoolVar(false);
    Reply("/api/college/show_course/1", Data(CourseJson("1")));
    EXPECT_EQ(Requests("user_course_lessons"), 0u);
    EXPECT_EQ(Requests("/api/college/course_lessons/1"), 1u);
}

// No course was held before, and the late reply does not store one, so the request that follows
// carries an empty id. Its own reply also arrives with the screen gone and ends the chain without
// a toast.
TEST_F(CourseScreenTest, RepliesAfterLeavingAreIgnoredButALateCourseReplyStillAsksForTheLessons) {
    Open("1");
    GoTo("Topics");
    Reply("/api/college/show_course/1", Data(CourseJson("1")));
    EXPECT_EQ(CourseScreen().courseName->GetText(), "");
    ASSERT_EQ(Requests("user_course_lessons"), 1u);
    Reply("/api/college/user_course_lessons/", Data(Lessons(1)));
    EXPECT_EQ(Requests("/api/college/course_lessons/"), 0u) << "the late reply is ignored";
    EXPECT_EQ(Toasts(), 0u);
}

// Whatever a late course reply holds, the course from before stays and its lessons are
// the ones asked for.
TEST_F(CourseScreenTest, ALateCourseReplyKeepsTheCourseHeldFromBefore) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: no reply
    };
    const std::vector<Case> cases = {
        {"a good course", Data(CourseJson("2"))},
        {"no data", std::string(R"({"message":"not found"})")},
        {"not JSON", std::string("<html>")},
        {"no reply", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Course 1 becomes the held course. Leaving for "Topics" before course 2's reply is what
        // makes that reply late, and the lessons are then asked for with id 1, not 2.
        Load("1", 1, Lessons(3));
        GoTo("Home");
        Forget();
        Open("2");
        GoTo("Topics");
        if (c.body)
            Reply("/api/college/show_course/2", *c.body);
        else
            NoReply("/api/college/show_course/2");
        EXPECT_EQ(CourseScreen().course.id, "1");
        EXPECT_EQ(CourseScreen().courseName->GetText(), "");
        EXPECT_EQ(Toasts(), 0u);
        const HttpRequest* lessons = http.FindLast("user_course_lessons");
        ASSERT_NE(lessons, nullptr);
        EXPECT_EQ(lessons->url, std::string(apiBase) + "/api/college/user_course_lessons/1");
        GoTo("Home");
        Forget();
    }
}

TEST_F(CourseScreenTest, ALessonsReplyAfterLeavingShowsNoItemAndLeavesTheLoader) {
    // Both starting states are tried, since one alone could not tell a reply that leaves the
    // loader be from one that sets it to that same value.
    for (bool loaderShown : {true, false}) {
        SCOPED_TRACE(loaderShown ? "loader shown" : "loader hidden");
        Open("1");
        Reply("/api/college/show_course/1", Data(CourseJson("1")));
        Reply("/api/college/user_course_lessons/1", Data(Lessons(1)));
        GoTo("Topics");
        Frame();
        if (loaderShown)
            UIManager::Instance().EnableLoader(false);
        else
            UIManager::Instance().DisableLoader();
        Reply("/api/college/course_lessons/1", Data(Lessons(3)));
        EXPECT_TRUE(Items().empty());
        EXPECT_EQ(CourseScreen().lessonsListUI->Children().size(), 0u);
        EXPECT_EQ(LoaderShown(), loaderShown);
        EXPECT_EQ(Toasts(), 0u);
        GoTo("Home");
        Forget();
    }
}

// The screen's name cannot tell two visits of "Course" apart: a newer load drops the
// replies of the one it replaced, and they send nothing.
TEST_F(CourseScreenTest, AReplyOfAReplacedLoadIsDroppedAndSendsNothing) {
    Open("1");
    Open("2");
    // Course 1's reply arrives after course 2 was opened. Dropping it must also stop its chain, or
    // two chains would run side by side and fill the same screen.
    Reply("/api/college/show_course/1", Data(CourseJson("1")));
    EXPECT_EQ(Requests("user_course_lessons"), 0u);
    EXPECT_EQ(CourseScreen().courseName->GetText(), "");
    Reply("/api/college/show_course/2", Data(CourseJson("2")));
    Reply("/api/college/user_course_lessons/2", Data(Lessons(1)));

    // Replaced halfway: course 2's lessons arrive after course 3 was asked for.
    Open("3");
    Reply("/api/college/course_lessons/2", Data(Lessons(4)));
    EXPECT_TRUE(Items().empty());
    Reply("/api/college/show_course/3", Data(CourseJson("3")));
    // With no owned lesson, course 3's two lessons are buyable and locked; the count of 1 from
    // course 2 would have made them watchable and buyable.
    Reply("/api/college/user_course_lessons/3", Data(Lessons(0)));
    Reply("/api/college/course_lessons/3", Data(Lessons(2)));
    EXPECT_EQ(States(), (std::vector<LessonState>{B, L}));
    EXPECT_EQ(CourseScreen().course.id, "3");
    EXPECT_FALSE(LoaderShown());
}

}  // namespace
