/*
 * Drives the purchase and reward routes of a running server over HTTP, then checks the reply
 * messages, the remaining points and, in places, the stored rows. The helpers sign a user in, fund
 * the account through the reward route and turn replies into plain values. Expected balances are
 * worked out from the prices the server itself reports, so a test depends on the order of prices
 * and steps and not on fixed amounts. Two tests run against a server whose purchases are slowed
 * down, and send 50 requests at once to show that checking and charging cannot interleave.
 */
#include "tests/server/ServerFixture.h"

#include <algorithm>
#include <latch>
#include <set>
#include <thread>

namespace {

struct LessonInfo {
    int64_t id;
    int64_t price;
};

class PurchaseTest : public ServerFixture {
protected:
    // Keeps the order of the server's reply, which the tests take as the order in which lessons
    // must be bought: index 0 is the first lesson. A reply without data gives an empty list, so
    // callers check the size before indexing.
    std::vector<LessonInfo> Lessons(int64_t courseId) const
    {
        std::vector<LessonInfo> lessons;
        const auto reply = Get("/api/college/course_lessons/" + std::to_string(courseId))["data"];
        for (const auto& lesson : reply) {
            lessons.push_back({lesson["id"].get<int64_t>(), lesson["price"].get<int64_t>()});
        }
        return lessons;
    }

    nlohmann::json Course(int64_t courseId) const
    {
        return Get("/api/college/show_course/" + std::to_string(courseId))["data"];
    }

    // A fresh user holding exactly `points`.
    std::string NewUser(const std::string& sub, int64_t points) const
    {
        // The sub must be new within the test. Signing in again with a used one would return to
        // the same account and its old balance, and the check of the points below would fail.
        const std::string session = SignIn("facebook", sub);
        // Zero is skipped because the reward route refuses it with 422; a new account already
        // starts at zero.
        if (points > 0) {
            auto reward = Reward(Profile(session)["uid"].get<int64_t>(), points);
            EXPECT_TRUE(reward && reward->status == 200);
        }
        EXPECT_EQ(Points(session), points);
        return session;
    }

    std::string BuyLesson(const std::string& session, int64_t lessonId) const
    {
        return Get("/api/college/purchase_lesson/" + std::to_string(lessonId), session).value("message", "<none>");
    }

    // The kind becomes part of the path: "exam" with course 2 gives /api/college/purchase_exam/2.
    // A certificate is posted with its form fields; the other kinds use GET, and fields given for
    // them are not sent.
    std::string BuyCourseItem(const std::string& session, const std::string& kind, int64_t courseId,
        const httplib::Params& fields = {}) const
    {
        const std::string path = "/api/college/purchase_" + kind + "/" + std::to_string(courseId);
        if (kind == "certificate") {
            auto client = Client();
            return Json(client.Post(path.c_str(), Bearer(session), fields)).value("message", "<none>");
        }
        return Get(path, session).value("message", "<none>");
    }
};

// Purchases that hold their transaction open a little, so parallel requests
// really overlap inside it.
class ConcurrentPurchaseTest : public PurchaseTest {
protected:
    // The fixture calls this before it constructs the server, so the hook is in place for the
    // first purchase.
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.purchaseHook = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    }
};

// The server's exact texts, compared whole, so rewording a message there means changing it here.
// This one says that the points balance is not enough.
const std::string noPoints = "رصيد النقاط غير كاف";
// Says that this lesson was bought before.
const std::string lessonOwned = "لقد اشتريت هذا الدرس من قبل";
// Says that the previous lesson must be bought first.
const std::string previousFirst = "يجب عليك شراء الدرس السابق اولا";

} // namespace

TEST_F(PurchaseTest, LessonsAreBoughtInOrderWithTheBalance)
{
    const auto lessons = Lessons(3);
    ASSERT_GE(lessons.size(), 3u);
    // Exactly enough for the first two lessons, so the third can only be refused once they are
    // paid for.
    const std::string session = NewUser("fb-buyer", lessons[0].price + lessons[1].price);

    struct Step {
        std::string name;
        size_t lesson;
        std::string message;
        int64_t pointsAfter;
    };
    const int64_t full = lessons[0].price + lessons[1].price;
    // The steps share one account, so their order matters. With prices 10 and 20 the balance
    // starts at 30, stays 30 after the refused second lesson, drops to 20 with the first, stays
    // there through two refusals, and reaches 0 with the second. The last step then fails for lack
    // of points, since the lesson before it is now owned.
    const std::vector<Step> steps = {
        {"second before first", 1, previousFirst, full},
        {"first", 0, "Success", lessons[1].price},
        {"first again", 0, lessonOwned, lessons[1].price},
        {"third before second", 2, previousFirst, lessons[1].price},
        {"second with exactly its price", 1, "Success", 0},
        {"third without points", 2, noPoints, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(BuyLesson(session, lessons[step.lesson].id), step.message);
        EXPECT_EQ(Points(session), step.pointsAfter);
    }
    // The list of owned lessons must follow the course order and hold nothing from the refused
    // attempts.
    auto owned = Get("/api/college/user_course_lessons/3", session)["data"];
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0]["id"], lessons[0].id);
    EXPECT_EQ(owned[1]["id"], lessons[1].id);
}

TEST_F(PurchaseTest, FreeFirstLessonNeedsNoPoints)
{
    const auto lessons = Lessons(4);
    ASSERT_EQ(lessons[0].price, 0);
    const std::string session = NewUser("fb-free", 0);
    EXPECT_EQ(BuyLesson(session, lessons[0].id), "Success");
    // Getting the message about points, and not the one about the previous lesson, shows that the
    // free purchase was recorded as owned.
    EXPECT_EQ(BuyLesson(session, lessons[1].id), noPoints);
    EXPECT_EQ(Points(session), 0);
}

TEST_F(PurchaseTest, ExamAndCertificateAreBoughtOnceEach)
{
    const auto courseTwo = Course(2);
    const auto courseThree = Course(3);
    const int64_t start = 1000;
    const std::string session = NewUser("fb-exam", start);
    const int64_t exam = courseTwo["exam_price"];
    const int64_t certificate = courseTwo["certificate_price"];
    // The key is spelled as the reply spells it. Indexing a const json object does not add a
    // missing key, so it has to match exactly.
    const int64_t both = courseThree["exam_certificat_price"];

    struct Step {
        std::string name;
        std::string kind;
        int64_t course;
        httplib::Params fields;
        bool success;
        int64_t charged; // total since the start
    };
    const httplib::Params details = {{"name", "أحمد حسن"}, {"email", "ahmed@example.com"}};
    // Each refused step repeats the total of the step before it, which is how an unwanted charge
    // would show. If the exam cost 100 and the certificate 50, the balance would be 900 after the
    // first four steps and 850 after the next two. Course 3 covers the reverse direction: once the
    // bundle is bought, neither of its parts can be bought separately.
    const std::vector<Step> steps = {
        {"exam", "exam", 2, {}, true, exam},
        {"exam again", "exam", 2, {}, false, exam},
        {"certificate without name", "certificate", 2, {{"email", "a@b.c"}}, false, exam},
        {"certificate without email", "certificate", 2, {{"name", "x"}}, false, exam},
        {"certificate", "certificate", 2, details, true, exam + certificate},
        {"both after owning them", "exam_and_certificate", 2, {}, false, exam + certificate},
        {"both", "exam_and_certificate", 3, {}, true, exam + certificate + both},
        {"exam after both", "exam", 3, {}, false, exam + certificate + both},
        {"certificate after both", "certificate", 3, details, false, exam + certificate + both},
        {"unknown course", "exam", 9999, {}, false, exam + certificate + both},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string message = BuyCourseItem(session, step.kind, step.course, step.fields);
        if (step.success) {
            EXPECT_EQ(message, "Success");
        } else {
            // The wording of a refusal is left open here, but there must be a message and it must
            // not be the one for success.
            EXPECT_NE(message, "Success");
            EXPECT_NE(message, "<none>");
        }
        EXPECT_EQ(Points(session), start - step.charged);
    }
    auto db = OpenDatabase();
    // No user filter is needed: the database is new for this test, and only one certificate
    // purchase for course 2 succeeds.
    auto stored = db->Prepare(
        "SELECT certificate_name, certificate_email FROM course_purchases WHERE kind = 'certificate' AND course_id = 2");
    ASSERT_TRUE(stored.Step());
    EXPECT_EQ(stored.Text(0), "أحمد حسن");
    EXPECT_EQ(stored.Text(1), "ahmed@example.com");

    // Bought items make the course one of the user's courses.
    std::set<int64_t> ids;
    const auto courses = Get("/api/college/user_courses", session)["data"];
    for (const auto& course : courses) {
        ids.insert(course["id"].get<int64_t>());
    }
    // A set makes the order of the reply irrelevant. Course 9999 must be absent, because its
    // purchase was refused.
    EXPECT_EQ(ids, (std::set<int64_t> {2, 3}));
}

TEST_F(PurchaseTest, PurchaseWithoutEnoughPointsChargesNothing)
{
    // Five points must stay below the price of each item of course 1, or these purchases would go
    // through.
    const std::string session = NewUser("fb-poor", 5);
    for (const char* kind : {"exam", "exam_and_certificate"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(BuyCourseItem(session, kind, 1), noPoints);
    }
    // Both details are filled in so that the refusal comes from the balance and not from a missing
    // name or email.
    EXPECT_EQ(BuyCourseItem(session, "certificate", 1, {{"name", "n"}, {"email", "e@x"}}), noPoints);
    EXPECT_EQ(Points(session), 5);
}

TEST_F(PurchaseTest, PurchaseRefusalsForBadRequests)
{
    const std::string session = SignIn("facebook", "fb-1001");
    struct Case {
        std::string name;
        std::string path;
        std::string session;
        int status;
    };
    // A malformed or empty id gives 400, a well-formed id of no lesson gives 404, and a missing or
    // unknown session gives 401.
    const std::vector<Case> cases = {
        {"unknown lesson", "/api/college/purchase_lesson/999999", session, 404},
        {"bad lesson id", "/api/college/purchase_lesson/x1", session, 400},
        {"empty lesson id", "/api/college/purchase_lesson/", session, 400},
        {"no session", "/api/college/purchase_lesson/1", "", 401},
        {"unknown session", "/api/college/purchase_lesson/1", std::string(64, 'a'), 401},
        {"exam without session", "/api/college/purchase_exam/1", "", 401},
    };
    const int64_t before = Points(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = Client();
        // Calls the client directly because the fixture's Get returns only the parsed body and
        // drops the status checked here.
        auto result = c.session.empty() ? client.Get(c.path.c_str()) : client.Get(c.path.c_str(), Bearer(c.session));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        auto body = Json(result);
        EXPECT_TRUE(body["message"].is_string());
        EXPECT_NE(body["message"], "Success");
    }
    EXPECT_EQ(Points(session), before);
}

TEST_F(ConcurrentPurchaseTest, ParallelPurchasesOfOneLessonChargeOnce)
{
    const auto lessons = Lessons(2);
    const int64_t start = 1000;
    const std::string session = NewUser("fb-rush", start);
    constexpr int requests = 50;
    std::vector<std::string> messages(requests);
    std::vector<std::thread> threads;
    // The count must equal the number of threads: each one waits until all of them have arrived,
    // so a larger count would block forever.
    std::latch ready(requests);
    for (int i = 0; i < requests; ++i) {
        // The index is captured by value because the loop variable moves on; the rest is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            // All requests leave together, so they overlap on the server.
            ready.arrive_and_wait();
            // Each thread writes only its own element, so the vector needs no lock, and it is read
            // only after the joins.
            messages[static_cast<size_t>(i)] = BuyLesson(session, lessons[0].id);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Success"), 1);
    // The other 49 must be told that the lesson is owned; any other failure would leave this count
    // short.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), lessonOwned), requests - 1);
    EXPECT_EQ(Points(session), start - lessons[0].price);

    auto db = OpenDatabase();
    // Counts the stored rows as well, since a second row would not show in the balance or the
    // messages.
    auto count = db->Prepare("SELECT COUNT(*) FROM lesson_purchases p JOIN users u ON u.id = p.user_id WHERE u.sub = 'fb-rush'");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int(0), 1);
}

TEST_F(ConcurrentPurchaseTest, ParallelPurchasesAcrossACourseNeverOverspend)
{
    const auto lessons = Lessons(6);
    // At least a fourth lesson is needed, one that the budget for three cannot cover.
    ASSERT_GE(lessons.size(), 4u);
    const int64_t start = lessons[0].price + lessons[1].price + lessons[2].price;
    const std::string session = NewUser("fb-spree", start);
    constexpr int requests = 50;
    std::vector<std::string> messages(requests);
    std::vector<std::thread> threads;
    std::latch ready(requests);
    for (int i = 0; i < requests; ++i) {
        threads.emplace_back([&, i] {
            ready.arrive_and_wait();
            // The modulo spreads the requests over the whole course, so each lesson is asked for
            // several times and often before its predecessor is owned.
            messages[static_cast<size_t>(i)] = BuyLesson(session, lessons[static_cast<size_t>(i) % lessons.size()].id);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto owned = Get("/api/college/user_course_lessons/6", session)["data"];
    ASSERT_TRUE(owned.is_array());
    // How many purchases succeed depends on timing, so the test checks what must hold for any
    // outcome. With prices 10, 20 and 30 the start is 60; if only the first two lessons are
    // bought, spent is 30, two replies say success and 30 points remain.
    int64_t spent = 0;
    for (size_t i = 0; i < owned.size(); ++i) {
        // Owned lessons are always the first ones of the course.
        EXPECT_EQ(owned[i]["id"], lessons[i].id);
        spent += lessons[i].price;
    }
    EXPECT_LE(owned.size(), 3u);
    EXPECT_EQ(static_cast<size_t>(std::count(messages.begin(), messages.end(), "Success")), owned.size());
    EXPECT_EQ(Points(session), start - spent);
}

TEST_F(PurchaseTest, RewardRouteNeedsTheSharedSecret)
{
    const std::string session = NewUser("fb-reward", 0);
    const int64_t uid = Profile(session)["uid"];
    struct Case {
        std::string name;
        httplib::Headers headers;
        httplib::Params fields;
        int status;
    };
    // Builds a request that is valid apart from the points under test, which are passed as text so
    // that "ten" can be sent too.
    auto fields = [uid](const std::string& points) {
        return httplib::Params {{"uid", std::to_string(uid)}, {"points", points}, {"source", "offerwall"}, {"tid", "tx-1"}};
    };
    // Covers three kinds of refusal: 403 for the secret, 422 for missing or unacceptable fields,
    // and 404 for a user that does not exist. The secret with a suffix shows that the whole value
    // must match, not just its beginning.
    const std::vector<Case> cases = {
        {"no secret", {}, fields("10"), 403},
        {"wrong secret", {{"X-Demo-Secret", "guess"}}, fields("10"), 403},
        {"secret with a suffix", {{"X-Demo-Secret", rewardSecret + "x"}}, fields("10"), 403},
        {"zero points", {{"X-Demo-Secret", rewardSecret}}, fields("0"), 422},
        {"negative points", {{"X-Demo-Secret", rewardSecret}}, fields("-10"), 422},
        {"points not a number", {{"X-Demo-Secret", rewardSecret}}, fields("ten"), 422},
        {"unknown user", {{"X-Demo-Secret", rewardSecret}},
            {{"uid", "999999"}, {"points", "10"}, {"source", "offerwall"}, {"tid", "tx-2"}}, 404},
        {"no source", {{"X-Demo-Secret", rewardSecret}}, {{"uid", std::to_string(uid)}, {"points", "10"}, {"tid", "tx-3"}}, 422},
        {"no transaction id", {{"X-Demo-Secret", rewardSecret}},
            {{"uid", std::to_string(uid)}, {"points", "10"}, {"source", "offerwall"}}, 422},
        {"transaction id with a quote", {{"X-Demo-Secret", rewardSecret}},
            {{"uid", std::to_string(uid)}, {"points", "10"}, {"source", "offerwall"}, {"tid", "x' OR 1=1 --"}}, 422},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = Client();
        auto result = client.Post("/demo/reward", c.headers, c.fields);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(Json(result)["status"], 0);
    }
    // None of the refused calls may have credited anything; the valid reward that follows shows
    // that the same user can be credited.
    EXPECT_EQ(Points(session), 0);
    auto granted = Reward(uid, 25);
    ASSERT_TRUE(granted);
    EXPECT_EQ(Json(granted)["points"], 25);
    EXPECT_EQ(Points(session), 25);
}
