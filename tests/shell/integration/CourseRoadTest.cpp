// The course screen, lesson items and course purchases: the college binary, headless,
// against a real college-server on 127.0.0.1, checked in the trace and in the server's
// database. Each test has a server of its own, so purchases do not leak between them.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "tests/shell/integration/Processes.h"

namespace {

// Opens course screens and tries purchases in the college binary by script, then compares three
// views of the result: the screen through the script's expect- lines, the requests in the trace
// and the rows in the server's SQLite database. OpenCourse builds the common first part of a
// script, from sign-in to the lessons, and each test appends its own steps. QueryInt and QueryText
// read the database after the run, so a charge is checked where the server keeps it and not only
// on the screen.
const std::string genericFailure = "حدث خطأ ما حاول مرة اخرى";
const std::string lessonBought = "لقد قمت بشراء الدرس يمكنك الأن الإتطلاع عليه";

// Colours of the lesson button by state, as bytes.
const std::string watchColor = "46 125 50 255";
const std::string buyColor = "21 101 192 255";
const std::string lockedColor = "82 87 94 255";

// One integer from the server's database.
long long QueryInt(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* connection = nullptr;
    // Stays -1 when opening, preparing or stepping fails, a value that no count gives and no test
    // here expects.
    long long value = -1;
    if (sqlite3_open_v2(db.string().c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The server may still have the database open; a lock is waited for up to 2 seconds.
        sqlite3_busy_timeout(connection, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    // Needed after a failed open too, since sqlite3_open_v2 usually hands out a connection even
    // then; null is accepted by both this and sqlite3_finalize.
    sqlite3_close(connection);
    return value;
}

std::string QueryText(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* connection = nullptr;
    std::string value;
    if (sqlite3_open_v2(db.string().c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // SQLite owns the text and drops it with the statement, so it is copied before
        // sqlite3_finalize. A NULL column leaves the result empty, just like a failure.
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            if (const unsigned char* text = sqlite3_column_text(statement, 0)) value = reinterpret_cast<const char*>(text);
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return value;
}

int Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

bool HasHeader(const nlohmann::json& request, const std::string& name) {
    for (const auto& h : request.value("headers", nlohmann::json::array()))
        if (h == name) return true;
    return false;
}

// Signs in with a Facebook account and opens the K-th course of the T-th topic, then
// scrolls its lessons into view.
std::string OpenCourse(const std::string& account, int topic, int course) {
    // From the fifth course on, the list is dragged first to bring the item into reach: topic 2,
    // course 5 gets the extra drag, topic 1, course 4 does not. The offerwall line stands first so
    // that it is in force before the sign-in.
    return "offerwall connect hold\nfb-account " + account + "\nfb-login ok\nwait-idle\ntap FacebookLoginButton\nwait-idle\nexpect-screen Home\n"
           "tap TopicsButton\nwait-idle\ntap TopicItem#" + std::to_string(topic) + "\nwait-idle\n"
           + std::string(course > 4 ? "drag CoursesScroll 0 -300\nwait-idle\n" : "") +
           "tap CourseItem#" + std::to_string(course) + "\nwait-idle\nexpect-screen Course\n"
           "drag CourseScroll 0 -600\nwait-idle\n";
}

std::string UserPoints(const std::string& sub) { return "SELECT points FROM users WHERE sub = '" + sub + "'"; }
// Counts one course's lessons for one user, the ones owned before the test included, so expected
// numbers are totals and not increases.
std::string LessonsOwned(const std::string& sub, int course) {
    return "SELECT COUNT(*) FROM lesson_purchases p JOIN users u ON u.id = p.user_id JOIN lessons l ON l.id = p.lesson_id "
           "WHERE u.sub = '" + sub + "' AND l.course_id = " + std::to_string(course);
}

class CourseRoad : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no script is played without a
    // server.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(serverFolder.Path(), &error)) << error;
    }
    // The offerwall never connects on these roads: no placement opens over the course
    // screen, and a user short of points gets the alert panel.
    std::vector<std::string> Arguments() const {
        return server.AppArguments(folder.Path() / "data", {"--set", "offerwallConnectAtStart=false"});
    }
    CollegeRun Run(const std::string& script) { return RunCollege(folder.Path(), script, Arguments()); }
    std::filesystem::path Db() const { return serverFolder.Path() / "college.db"; }

    // Members are destroyed in reverse order, so the server goes before the two folders, one of
    // which holds its database.
    TempFolder serverFolder{"college-course-server"};
    TempFolder folder{"college-course"};
    ServerProcess server;
};

TEST_F(CourseRoad, TheChainInOrderWithItsHeadersAndTheStatesBeforeAfterAndOnReopening) {
    // The account already owns the first two lessons, so 3 can be bought and 4 is locked; buying 3
    // moves both states on by one, to 4 and 5. Opening the course again must show the same states.
    auto run = Run(OpenCourse("fb-1001", 1, 1) +
                   "expect-text CourseTitle أساسيات البرمجة بلغة بايثون\n"
                   "expect-text ExamPrice 40\n"
                   "expect-text CertificatePrice 60\n"
                   "expect-text ExamAndCertificatePrice 90\n"
                   "expect-color LessonButton#1 " + watchColor + "\n"
                   "expect-color LessonButton#2 " + watchColor + "\n"
                   "expect-color LessonButton#3 " + buyColor + "\n"
                   "expect-color LessonButton#4 " + lockedColor + "\n"
                   "expect-hidden Loader\n"
                   "tap LessonButton#3\n"
                   "wait-idle\n"
                   "expect-toast " + lessonBought + "\n"
                   "expect-color LessonButton#3 " + watchColor + "\n"
                   "expect-color LessonButton#4 " + buyColor + "\n"
                   "expect-color LessonButton#5 " + lockedColor + "\n"
                   "back\nwait-idle\nexpect-screen Courses\n"
                   "tap CourseItem#1\nwait-idle\ndrag CourseScroll 0 -600\nwait-idle\n"
                   "expect-color LessonButton#3 " + watchColor + "\n"
                   "expect-color LessonButton#4 " + buyColor + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.Output();

    std::vector<std::string> chain;
    for (const auto& r : run.OfKind("request")) {
        std::string url = r.value("url", "");
        // The three parts cannot be confused: /course_lessons/ is searched with /api/college
        // directly ahead of it, so it does not match inside /user_course_lessons/.
        for (const char* part : {"/show_course/", "/user_course_lessons/", "/course_lessons/"}) {
            auto at = url.find(std::string("/api/college") + part);
            if (at == std::string::npos) continue;
            // 12 is the length of /api/college, which leaves for example /show_course/1.
            chain.push_back(url.substr(at + 12));
            // Of the three, only the request for the user's own lessons carries the sign-in; the
            // other two must go out without the header.
            EXPECT_EQ(HasHeader(r, "Authorization"), std::string(part) == "/user_course_lessons/") << url;
        }
    }
    const std::vector<std::string> once = {"/show_course/1", "/user_course_lessons/1", "/course_lessons/1"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(chain, twice);

    // Two lessons owned at the start plus the one bought; its price of 15 comes off 150 points.
    EXPECT_EQ(QueryInt(Db(), LessonsOwned("fb-1001", 1)), 3);
    EXPECT_EQ(QueryInt(Db(), UserPoints("fb-1001")), 150 - 15);
    auto purchases = run.Requests("/api/college/purchase_lesson/");
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_TRUE(HasHeader(purchases[0], "Authorization"));
    EXPECT_EQ(purchases[0].value("method", ""), "GET");
}

TEST_F(CourseRoad, TwoQuickTapsChargeOnce) {
    // No wait-idle stands between the taps, so the second can overtake the first purchase's reply.
    auto run = Run(OpenCourse("fb-1001", 1, 1) +
                   "tap LessonButton#3\n"
                   "tap LessonButton#3\n"
                   "wait-idle\n"
                   "expect-toast " + lessonBought + "\n"
                   "expect-color LessonButton#3 " + watchColor + "\n"
                   "expect-color LessonButton#4 " + buyColor + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    // The second tap either went out before the first reply (and the server refused it)
    // or came after it and played the video.
    const auto sent = run.Requests("/api/college/purchase_lesson/").size();
    EXPECT_TRUE(sent == 1u || sent == 2u) << sent;
    if (sent == 2u) {
        EXPECT_EQ(Count(run.Toasts(), "لقد اشتريت هذا الدرس من قبل"), 1) << run.Output();
    }
    // Holds for either timing: one lesson more and 15 points less.
    EXPECT_EQ(QueryInt(Db(), LessonsOwned("fb-1001", 1)), 3);
    EXPECT_EQ(QueryInt(Db(), UserPoints("fb-1001")), 150 - 15);
}

TEST_F(CourseRoad, TheCertificateFormChecksItsFieldsAndSendsThemAsEntered) {
    // Submits three times: without a name, without an e-mail and with both. The quotes keep the
    // blanks around the name in one argument. The closing tap on BuyBothButton tries to buy the
    // certificate a second time.
    auto run = Run(OpenCourse("fb-1001", 1, 1) +
                   "drag CourseScroll 0 300\nwait-idle\n"
                   "tap OpenCertificateFormButton\n"
                   "expect-visible CertificateForm\n"
                   "type CertificateEmailInput ahmed@example.com\n"
                   "tap CertificateSubmitButton\n"
                   "expect-toast لا يمكن ان يكون الاسم خاليا\n"
                   "expect-visible CertificateForm\n"
                   "type CertificateNameInput \" أحمد حسن \"\n"
                   "type CertificateEmailInput \"\"\n"
                   "tap CertificateSubmitButton\n"
                   "expect-toast لا يمكن ان يكون الإيميل خاليا\n"
                   "type CertificateEmailInput ahmed@example.com\n"
                   "tap CertificateSubmitButton\n"
                   "wait-idle\n"
                   "expect-toast تمت عملية الشراء بنجاح, سوف نرسل إليك التفاصيل قريبا\n"
                   "expect-hidden CertificateForm\n"
                   "tap BuyBothButton\n"
                   "wait-idle\n"
                   "expect-toast لقد اشتريت الامتحان او الشهادة من قبل\n");
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    auto sent = run.Requests("/api/college/purchase_certificate/1");
    // The two incomplete submits must not have sent anything, so one POST remains.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("method", ""), "POST");
    EXPECT_TRUE(HasHeader(sent[0], "Authorization"));
    auto both = run.Requests("/api/college/purchase_exam_and_certificate/1");
    // This purchase does go out, unlike the incomplete forms, and is then turned down without a
    // charge.
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].value("method", ""), "GET");
    // The blanks survive: nothing trims the name on its way to the database.
    EXPECT_EQ(QueryText(Db(), "SELECT certificate_name FROM course_purchases WHERE kind = 'certificate'"), " أحمد حسن ");
    EXPECT_EQ(QueryText(Db(), "SELECT certificate_email FROM course_purchases WHERE kind = 'certificate'"),
              "ahmed@example.com");
    EXPECT_EQ(QueryInt(Db(), UserPoints("fb-1001")), 150 - 60);
}

TEST_F(CourseRoad, ACourseWithoutADescriptionHidesItAndItsCaption) {
    auto run = Run(OpenCourse("fb-1001", 2, 5) +
                   "expect-hidden CourseDescription\n"
                   "expect-hidden CourseDescriptionCaption\n"
                   "expect-text CourseTitle الرسم الرقمي بالإليستريتور\n");
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    EXPECT_EQ(run.Requests("/api/college/show_course/10").size(), 1u);
}

TEST_F(CourseRoad, TooFewPointsOpenTheAlertPanelAndAFreeLessonIsBoughtAtZero) {
    // fb-1003 has no points: the priced lesson opens the panel, whose button leads to Offers, and
    // the lesson at price zero in the fourth course can still be bought.
    auto run = Run(OpenCourse("fb-1003", 1, 1) +
                   "expect-color LessonButton#1 " + buyColor + "\n"
                   "tap LessonButton#1\n"
                   "expect-visible AlertPanel\n"
                   "expect-text AlertPanelText النقاط غير كافية من فضلك جمع نقاط من المنصات\n"
                   "expect-text AlertPanelButtonText اذهب للمنصات\n"
                   "tap AlertPanelButton\n"
                   "wait-idle\n"
                   "expect-screen Offers\n"
                   "tap TopicsButton\n"
                   "expect-hidden AlertPanel\n"
                   "tap TopicsButton\nwait-idle\ntap TopicItem#1\nwait-idle\ntap CourseItem#4\nwait-idle\n"
                   "drag CourseScroll 0 -400\nwait-idle\n"
                   "tap LessonButton#1\n"
                   "wait-idle\n"
                   "expect-toast " + lessonBought + "\n"
                   "expect-color LessonButton#1 " + watchColor + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    // The refusal for the priced lesson is the app's own; no purchase request goes out for it.
    EXPECT_EQ(run.Requests("/api/college/purchase_lesson/").size(), 1u) << "only the free lesson was asked for";
    EXPECT_EQ(QueryInt(Db(), LessonsOwned("fb-1003", 4)), 1);
    EXPECT_EQ(QueryInt(Db(), UserPoints("fb-1003")), 0);
}

// Waits until the file holds the text.
bool WaitForText(const std::filesystem::path& file, const std::string& text, std::chrono::seconds limit) {
    // Gives up with false at the limit, so a run that ends early cannot leave its caller waiting
    // for good.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadText(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(CourseRoad, TheServerStoppedOnTheCourseScreenGivesTheGenericAlertAndKeepsTheStates) {
    // Watches gone.out, the output of the run named gone below, for the echoed line. Should it not
    // come, the thread ends by itself after 15 seconds and the server keeps running.
    std::thread stopper([&] {
        if (WaitForText(folder.Path() / "gone.out", "stop the server now", std::chrono::seconds(15))) server.Stop();
    });
    auto run = RunCollegeNamed(folder.Path(), "gone",
                               OpenCourse("fb-1001", 1, 1) +
                                   "echo stop the server now\n"
                                   // The server serves its kept connection for up to 2 s more.
                                   "sleep 3\n"
                                   "tap LessonButton#3\n"
                                   "wait-idle\n"
                                   "expect-toast " + genericFailure + "\n"
                                   "expect-hidden Loader\n"
                                   "expect-color LessonButton#3 " + buyColor + "\n"
                                   "drag CourseScroll 0 600\nwait-idle\n"
                                   "tap BuyExamButton\n"
                                   "wait-idle\n"
                                   "expect-toast " + genericFailure + "\n"
                                   "expect-hidden Loader\n"
                                   "expect-text ExamPrice 40\n",
                               Arguments());
    // Must come before the ASSERT, which can leave the test: a thread still joinable when
    // destroyed ends the process.
    stopper.join();
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    for (const auto& reply : run.OfKind("reply")) {
        if (reply.value("url", "").find("/purchase_") == std::string::npos) continue;
        // A purchase reply after the stop either is marked failed or has no status, which reads as
        // 0.
        EXPECT_TRUE(reply.contains("failed") || reply.value("status", 0) == 0) << reply.dump();
    }
}

}  // namespace
