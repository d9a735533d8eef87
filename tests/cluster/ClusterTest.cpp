// Several college-server processes on one PostgreSQL database: any process
// accepts any session, money stays exact across them, and the faults of a
// shared database (down at start, going away, a wrong password) are handled.

#include "tests/cluster/ServerProcess.h"

#include "app/account/EncDec.h"
#include "server/CourseServer.h"
#include "server/store/PostgresConnection.h"
#include "server/identity/DemoToken.h"
#include "tests/support/PostgresInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

namespace {

using json = nlohmann::json;

// These three values go into the servers' config file and are used again by the helpers to mint
// tokens, read the sign-in reply and send rewards. Both sides must hold the same values or sign-in
// and rewards are refused.
const std::string payloadKey = "مفتاحKey77";
const std::string providerSecret = "cluster-provider-secret-42";
const std::string rewardSecret = "cluster-reward-secret";

// Gives each test its own folder, config file and database on one shared PostgreSQL instance. The
// helpers take a server index, so a test chooses which process answers each request and can write
// through one and read through another.
class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& postgres = PostgresInstance::Shared();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // database. TearDown still runs.
        ASSERT_FALSE(postgres.Failure()) << *postgres.Failure();
        // The counter separates the tests of one run, and the process id separates runs that share
        // the temp directory.
        static int counter = 0;
        folder = std::filesystem::temp_directory_path()
            / ("college-cluster-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(folder);
        configPath = (folder / "server.json").string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a server reads it.
        std::ofstream(configPath) << json {{"loginPayloadKey", payloadKey}, {"providerSecret", providerSecret},
            {"rewardSecret", rewardSecret}, {"geoCountry", "EG"},
            {"providers", {{"facebook", {{"kind", "demo"}}}, {"google", {{"kind", "demo"}}}}}, {"rewardCallback", "demo"}}
                                         .dump();
        address = postgres.CreateDatabase();
        ASSERT_FALSE(address.empty());
    }

    void TearDown() override
    {
        // The server processes go before the folder, which holds their logs and data. The
        // error_code overload keeps a failed removal from throwing.
        servers.clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Port 0 lets the system pick a free port, so several servers can run side by side. The order
    // matters to callers: one test replaces element 1, the database address, and another replaces
    // the third from the end, the config path (14 elements, so index 11). A pool of 4 makes
    // parallel requests compete for connections.
    std::vector<std::string> Arguments(const std::string& passwordFile) const
    {
        return {"--db", address, "--db-password-file", passwordFile, "--db-pool", "4", "--port", "0", "--tls-port",
            "0", "--config", configPath, "--data-dir", folder.string()};
    }

    // Starts `count` servers on the test's database, all of them ready.
    void StartServers(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            // The log name takes the size before the new entry is in, so the first server writes
            // server0.log.
            servers.push_back(std::make_unique<ServerProcess>(Arguments(PostgresInstance::Shared().PasswordFile()),
                folder / ("server" + std::to_string(servers.size()) + ".log")));
            ASSERT_TRUE(servers.back()->Ready()) << servers.back()->Log();
        }
    }

    // The index wraps round, so a parallel test can pass its call number: with two servers, calls
    // 0 to 49 go 25 to each. At least one server must have been started.
    ServerProcess& Server(size_t index) { return *servers[index % servers.size()]; }

    // Gives a null value when there was no reply and a discarded one when the body is not JSON.
    // Neither is an object, which is what the callers test for, and nothing is thrown.
    static json Json(const httplib::Result& result)
    {
        return result ? json::parse(result->body, nullptr, false) : json();
    }

    json Get(size_t server, const std::string& path, const std::string& session = {})
    {
        // A client per call means that parallel threads do not share a connection.
        auto client = Server(server).Client();
        return Json(session.empty() ? client.Get(path.c_str())
                                    : client.Get(path.c_str(), {{"Authorization", "Bearer " + session}}));
    }

    // Mints a demo identity token valid for 600 seconds, posts it and decrypts the "data" string
    // of the reply. The decrypted text is JSON again, with the session token under result.token. A
    // refused sign-in is recorded as a failure and gives an empty string, since the ASSERT macros
    // cannot be used in a function that returns a value.
    std::string SignIn(size_t server, const std::string& sub)
    {
        const std::string token = MintDemoToken(providerSecret, "facebook", sub, "مستخدم " + sub, sub + "@example.com",
            DemoIdentityToken::NowSeconds() + 600);
        auto client = Server(server).Client();
        const json reply = Json(client.Post("/api/auth/fblogin", httplib::Params {{"fbtoken", token}}));
        if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_string()) {
            ADD_FAILURE() << "sign-in of " << sub << " refused: " << reply.dump();
            return {};
        }
        auto decoded = EncDec::Decrypt(reply["data"].get<std::string>(), payloadKey);
        return json::parse(*decoded.text)["result"]["token"].get<std::string>();
    }

    int64_t UserId(size_t server, const std::string& session) { return Get(server, "/api/profile", session)["uid"]; }
    int64_t Points(size_t server, const std::string& session) { return Get(server, "/api/profile", session)["points"]; }

    // Credits points the way a reward provider would: the user is named by uid and the shared
    // secret goes in a header, with no session. The tid identifies the grant, so sending the same
    // one again must not credit twice.
    httplib::Result Reward(size_t server, int64_t userId, int64_t points, const std::string& tid)
    {
        auto client = Server(server).Client();
        return client.Post("/demo/reward", {{"X-Demo-Secret", rewardSecret}},
            httplib::Params {{"uid", std::to_string(userId)}, {"points", std::to_string(points)}, {"source", "test"},
                {"tid", tid}});
    }

    // A newcomer signed in through server 0 with exactly `points`.
    std::string Buyer(const std::string& sub, int64_t points)
    {
        const std::string session = SignIn(0, sub);
        if (points > 0) {
            // The grant goes through server 1 although the user signed in through server 0, so
            // with two servers the set-up itself crosses processes. With one server, index 1 wraps
            // to 0. The tid contains the user's name, so each buyer's grant is a separate one.
            auto reward = Reward(1, UserId(0, session), points, "grant-" + sub);
            EXPECT_TRUE(reward && reward->status == 200);
        }
        return session;
    }

    struct LessonInfo {
        int64_t id;
        int64_t price;
    };

    // Keeps the order of the reply. The purchase tests rely on it as the order in which lessons
    // must be bought.
    std::vector<LessonInfo> Lessons(int64_t courseId)
    {
        std::vector<LessonInfo> lessons;
        const json reply = Get(0, "/api/college/course_lessons/" + std::to_string(courseId));
        for (const auto& lesson : reply["data"]) {
            lessons.push_back({lesson["id"], lesson["price"]});
        }
        return lessons;
    }

    // Returns the server's message, or a marker text when no JSON object came back, so a buyer
    // thread can carry on after its server was killed.
    std::string Buy(size_t server, const std::string& session, int64_t lessonId)
    {
        const json reply = Get(server, "/api/college/purchase_lesson/" + std::to_string(lessonId), session);
        return reply.is_object() ? reply.value("message", "") : "<no reply>";
    }

    // Also keeps the order of the reply, so that the tests can compare it with Lessons() index by
    // index.
    std::vector<int64_t> Owned(const std::string& session, int64_t courseId)
    {
        std::vector<int64_t> ids;
        const json reply = Get(0, "/api/college/user_course_lessons/" + std::to_string(courseId), session);
        for (const auto& lesson : reply["data"]) {
            ids.push_back(lesson["id"]);
        }
        return ids;
    }

    // Runs `count` calls of `call(i)` at once.
    template <typename Call>
    static void InParallel(int count, Call call)
    {
        // The threads hold call by reference, which works because they are joined before the
        // function returns. The index is copied, as the loop changes it while threads start.
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&call, i] { call(i); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

    std::filesystem::path folder;
    std::string configPath;
    std::string address;
    std::vector<std::unique_ptr<ServerProcess>> servers;
};

TEST_F(ClusterTest, SessionOfOneProcessBuysThroughTheOther)
{
    StartServers(2);
    const auto lessons = Lessons(2);
    // The grant is exactly the price of the lesson, so one purchase must bring the balance to 0,
    // and server 0 must see that although server 1 took the money.
    const std::string session = Buyer("fb-two-doors", lessons[0].price);
    EXPECT_EQ(Points(1, session), lessons[0].price);
    EXPECT_EQ(Buy(1, session, lessons[0].id), "Success");
    EXPECT_EQ(Points(0, session), 0);
    EXPECT_EQ(Owned(session, 2), std::vector<int64_t> {lessons[0].id});
    for (size_t server = 0; server < 2; ++server) {
        EXPECT_EQ(Get(server, "/healthz")["status"], "ok");
        EXPECT_EQ(Get(server, "/readyz")["status"], "ready");
    }
}

TEST_F(ClusterTest, FiftyParallelPurchasesOfOneLessonChargeOnce)
{
    StartServers(2);
    const auto lessons = Lessons(3);
    // Five times the price, so that a second charge would be affordable and would show in the
    // balance. At a price of 10 the grant is 50 and 40 must be left.
    const int64_t grant = lessons[0].price * 5;
    const std::string session = Buyer("fb-fifty", grant);
    std::atomic<int> successes {0};
    std::atomic<int> owned {0};
    InParallel(50, [&](int i) {
        const std::string message = Buy(static_cast<size_t>(i), session, lessons[0].id);
        // The comparison adds 1 or 0. One success and 49 "already bought" replies make 50, so each
        // call is accounted for.
        successes += message == "Success";
        owned += message == "لقد اشتريت هذا الدرس من قبل";
    });
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(owned, 49);
    EXPECT_EQ(Points(1, session), grant - lessons[0].price);
}

TEST_F(ClusterTest, FiftyParallelPurchasesOfConsecutiveLessonsKeepTheOrder)
{
    StartServers(2);
    const auto lessons = Lessons(6);
    ASSERT_GE(lessons.size(), 5u);
    int64_t grant = 0;
    for (const auto& lesson : lessons) {
        grant += lesson.price;
    }
    const std::string session = Buyer("fb-order", grant);
    // Every lesson asked for at once, later ones first, across both processes; rounds until all are owned.
    for (int round = 0; round < 20 && Owned(session, 6).size() < lessons.size(); ++round) {
        // With five lessons, calls 0 to 4 ask for indexes 4, 3, 2, 1, 0 and call 5 starts again at
        // 4.
        InParallel(50, [&](int i) {
            Buy(static_cast<size_t>(i), session, lessons[lessons.size() - 1 - static_cast<size_t>(i) % lessons.size()].id);
        });
        const auto owned = Owned(session, 6);
        int64_t spent = 0;
        // After each round the owned lessons must be an unbroken run from the first one, and the
        // balance must be the grant less exactly their prices. With three owned, that is the sum
        // of the first three prices.
        for (size_t k = 0; k < owned.size(); ++k) {
            ASSERT_EQ(owned[k], lessons[k].id) << "owned lessons are not the first " << owned.size();
            spent += lessons[k].price;
        }
        ASSERT_EQ(Points(0, session), grant - spent);
    }
    EXPECT_EQ(Owned(session, 6).size(), lessons.size());
    EXPECT_EQ(Points(1, session), 0);
}

TEST_F(ClusterTest, RewardReplayedAcrossBothProcessesCreditsOnce)
{
    StartServers(2);
    const std::string session = SignIn(0, "fb-replayed");
    const int64_t userId = UserId(0, session);
    std::atomic<int> answered {0};
    // The same tid is sent 50 times. Each sender must be told "Success", yet the balance may grow
    // by 25 once, not by 50 times 25.
    InParallel(50, [&](int i) {
        auto reply = Reward(static_cast<size_t>(i), userId, 25, "offer-7781");
        answered += reply && reply->status == 200 && Json(reply).value("message", "") == "Success";
    });
    EXPECT_EQ(answered, 50);
    EXPECT_EQ(Points(0, session), 25);
    EXPECT_EQ(Points(1, session), 25);
}

TEST_F(ClusterTest, ProcessKilledMidPurchaseLosesNothingCommitted)
{
    StartServers(2);
    const auto lessons = Lessons(9);
    // Enough for the whole course, so lack of points cannot be the reason why a purchase stops.
    int64_t grant = 0;
    for (const auto& lesson : lessons) {
        grant += lesson.price;
    }
    std::vector<std::string> sessions;
    for (int u = 0; u < 8; ++u) {
        sessions.push_back(Buyer("fb-killed-" + std::to_string(u), grant));
    }
    // Purchases stream into server 1 while it is killed.
    std::atomic<bool> stop {false};
    std::vector<std::thread> buyers;
    for (size_t u = 0; u < sessions.size(); ++u) {
        buyers.emplace_back([&, u] {
            // Each buyer takes the lessons in order. Calls made after the kill return the marker
            // text, and the flag then ends the loop.
            for (size_t k = 0; k < lessons.size() && !stop; ++k) {
                Buy(1, sessions[u], lessons[k].id);
            }
        });
    }
    // Gives the buyers time to have purchases under way. The flag is set after the signal, so they
    // are still sending when the process dies.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Server(1).Signal(SIGKILL);
    stop = true;
    for (auto& thread : buyers) {
        thread.join();
    }
    // Death by a signal is reported as 128 plus its number, so 137 for SIGKILL.
    EXPECT_EQ(Server(1).Wait(), 128 + SIGKILL);
    // Server 0 reads back what the killed process left in the database. A purchase must be there
    // whole or not at all: a lesson without its charge, or a charge without its lesson, breaks the
    // sum.
    for (const auto& session : sessions) {
        const auto owned = Owned(session, 9);
        int64_t spent = 0;
        for (size_t k = 0; k < owned.size(); ++k) {
            EXPECT_EQ(owned[k], lessons[k].id);
            spent += lessons[k].price;
        }
        EXPECT_EQ(Points(0, session), grant - spent);
        // The survivor goes on where the killed one stopped.
        if (owned.size() < lessons.size()) {
            // The count of owned lessons is also the index of the next one: with three owned,
            // lessons[3] is the fourth.
            EXPECT_EQ(Buy(0, session, lessons[owned.size()].id), "Success");
        }
    }
}

TEST_F(ClusterTest, DatabaseDownAtStartExitsWithAClearMessage)
{
    // A host that is a path names the directory of a Unix socket. This one is empty, so the
    // connection fails without touching the shared instance.
    const std::string nowhere = "postgresql://college@/college?host=" + (folder / "no-server").string();
    std::filesystem::create_directories(folder / "no-server");
    auto arguments = Arguments(PostgresInstance::Shared().PasswordFile());
    arguments[1] = nowhere;
    ServerProcess server(arguments, folder / "down.log");
    // The process must give up by itself: it never becomes ready and ends with code 1.
    EXPECT_FALSE(server.Ready());
    EXPECT_EQ(server.Wait(), 1);
    EXPECT_NE(server.Log().find("cannot connect"), std::string::npos) << server.Log();
}

TEST_F(ClusterTest, WrongPasswordIsRefusedWithoutShowingIt)
{
    const std::string wrong = "wrong-password-xyz";
    std::ofstream(folder / "wrong") << wrong << "\n";
    ServerProcess server(Arguments((folder / "wrong").string()), folder / "wrong.log");
    EXPECT_FALSE(server.Ready());
    EXPECT_EQ(server.Wait(), 1);
    const std::string log = server.Log();
    EXPECT_NE(log.find("password authentication failed"), std::string::npos) << log;
    // Neither the password that was tried nor the real one may appear in the log.
    EXPECT_EQ(log.find(wrong), std::string::npos) << log;
    EXPECT_EQ(log.find(PostgresInstance::Shared().Password()), std::string::npos) << log;
}

TEST_F(ClusterTest, DatabaseGoingAwayAnswersJsonErrorsAndRecovers)
{
    StartServers(1);
    const std::string session = SignIn(0, "fb-outage");
    // Asked for before the outage, both as the count to compare with afterwards and so that the
    // server has a list reply to keep.
    ASSERT_EQ(Get(0, "/api/college/featured_courses")["data"].size(), 7u);
    auto& postgres = PostgresInstance::Shared();
    ASSERT_TRUE(postgres.Stop());
    // A kept list reply is trusted for a second before the catalogue version is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (const std::string path : {"/api/college/featured_courses", "/api/profile", "/api/college/topics"}) {
        // The client is used directly here because Get() returns the body alone and the status is
        // needed too.
        auto client = Server(0).Client();
        auto reply = client.Get(path.c_str(), {{"Authorization", "Bearer " + session}});
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 503) << path;
        EXPECT_TRUE(json::parse(reply->body, nullptr, false).contains("message")) << reply->body;
    }
    // The two checks must differ during the outage: healthz speaks for the process, which is still
    // up, and readyz for the database behind it.
    EXPECT_EQ(Get(0, "/healthz")["status"], "ok");
    EXPECT_EQ(Get(0, "/readyz")["status"], "database unavailable");
    ASSERT_TRUE(postgres.Start());
    // The same server process has to recover without a restart, although the connections it held
    // ended with the old database process.
    EXPECT_EQ(Get(0, "/readyz")["status"], "ready");
    EXPECT_EQ(Get(0, "/api/college/featured_courses")["data"].size(), 7u);
    // The session from before the outage is still accepted, and a newcomer without a reward has 0
    // points.
    EXPECT_EQ(Get(0, "/api/profile", session)["points"], 0);
}

TEST_F(ClusterTest, SigtermStopsCleanly)
{
    StartServers(1);
    EXPECT_EQ(Get(0, "/readyz")["status"], "ready");
    Server(0).Signal(SIGTERM);
    // A stop on request ends with code 0, unlike the 137 of a killed process.
    EXPECT_EQ(Server(0).Wait(), 0);
    EXPECT_NE(Server(0).Log().find("stopping on signal"), std::string::npos);
}

// The app's demo walk, headless, against a server on PostgreSQL.
TEST_F(ClusterTest, DemoWalkPassesAgainstPostgres)
{
    const std::filesystem::path source = COLLEGE_SOURCE_DIR;
    // The app is found relative to the server binary, two levels up and then in shell, so both
    // must come from the same build tree.
    const std::filesystem::path app = ServerProcess::Binary().parent_path().parent_path() / "shell" / "college";
    ASSERT_TRUE(std::filesystem::exists(app)) << app << " is not built";
    auto arguments = Arguments(PostgresInstance::Shared().PasswordFile());
    arguments[arguments.size() - 3] = (source / "config" / "server-demo.json").string(); // the app's demo secrets
    ServerProcess server(arguments, folder / "walk-server.log");
    ASSERT_TRUE(server.Ready()) << server.Log();
    // Placed before the command, the assignment applies to the app's process and not to this test.
    const std::string leaks = "LSAN_OPTIONS=suppressions=" + (source / "tests" / "lsan.supp").string() + " ";
    const std::string command = leaks + app.string() + " --headless --config " + (source / "config" / "demo.json").string()
        + " --server http://127.0.0.1:" + std::to_string(server.Port()) + " --geolocation-host 127.0.0.1:"
        + std::to_string(server.TlsPort()) + " --ca-file " + server.Certificate() + " --data-dir "
        + (folder / "app-data").string() + " --screenshots " + folder.string() + " --trace " + (folder / "trace.jsonl").string() + " --script "
        + (source / "scripts" / "walkthrough.script").string() + " >" + (folder / "walk.log").string() + " 2>&1";
    // Blocks until the walk has ended. The shell sends both output streams to walk.log, which is
    // therefore read afterwards.
    const int status = std::system(command.c_str());
    std::ifstream walkLog(folder / "walk.log");
    const std::string walk((std::istreambuf_iterator<char>(walkLog)), {});
    // Shows the last 4000 characters of the walk's output. The size is compared first because the
    // subtraction is unsigned and would wrap round for a shorter text.
    EXPECT_EQ(status, 0) << walk.substr(walk.size() > 4000 ? walk.size() - 4000 : 0) << server.Log();
    // The walk signed in and read its profile through the database.
    EXPECT_NE(server.Log().find("POST /api/auth/fblogin 200"), std::string::npos) << server.Log();
    EXPECT_NE(server.Log().find("GET /api/profile 200"), std::string::npos) << server.Log();
}

// In-process: a purchase in flight when the server stops still gets its answer.
TEST_F(ClusterTest, StopFinishesRequestsInFlight)
{
    std::atomic<bool> entered {false};
    CourseServer::Settings settings;
    settings.config.loginPayloadKey = payloadKey;
    settings.config.providerSecret = providerSecret;
    settings.config.rewardSecret = rewardSecret;
    settings.config.facebook.kind = "demo";
    settings.dbPath = address;
    settings.dbPassword = PostgresInstance::Shared().Password();
    settings.dataDir = folder.string();
    settings.enableTls = false;
    settings.log = [](const std::string&) {};
    // Runs inside the purchase. It reports that the request has arrived and then holds it for 300
    // ms, which leaves time to call Stop() while it is in flight.
    settings.purchaseHook = [&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    CourseServer server(settings);
    // Start() yields a value that tests true on failure, so false means that the server is up.
    ASSERT_FALSE(server.Start());
    httplib::Client client("127.0.0.1", server.Port());
    const std::string token = MintDemoToken(providerSecret, "facebook", "fb-drain", "x", "x@example.com",
        DemoIdentityToken::NowSeconds() + 600);
    const json login = Json(client.Post("/api/auth/fblogin", httplib::Params {{"fbtoken", token}}));
    const std::string session
        = json::parse(*EncDec::Decrypt(login["data"].get<std::string>(), payloadKey).text)["result"]["token"];
    // The user of this test has no points, so the purchase can succeed only for a free lesson. The
    // number is a course id, not a lesson id.
    const int64_t firstFree = 4; // course 4's first lesson costs nothing
    const json lessons = Json(client.Get(("/api/college/course_lessons/" + std::to_string(firstFree)).c_str()))["data"];
    std::string message;
    std::thread buyer([&] {
        httplib::Client own("127.0.0.1", server.Port());
        own.set_read_timeout(20);
        const json reply = Json(own.Get(
            ("/api/college/purchase_lesson/" + std::to_string(lessons[0]["id"].get<int64_t>())).c_str(),
            {{"Authorization", "Bearer " + session}}));
        message = reply.is_object() ? reply.value("message", "") : "<no reply>";
    });
    // Stop() must not be called before the purchase has reached the hook, or there would be
    // nothing in flight to finish.
    while (!entered) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.Stop();
    // The buyer thread writes message, so it is joined before the text is read.
    buyer.join();
    EXPECT_EQ(message, "Success");
}

} // namespace

namespace {

// Connections cut by the database in the middle of statements: every request is
// answered, with its data or with the JSON 503, never a 500.
TEST_F(ClusterTest, ConnectionsCutMidStatementAnswer503NotAServerError)
{
    StartServers(1);
    const std::string session = SignIn(0, "fb-cut");
    // A connection of the test's own, which cuts the server's connections from outside.
    auto admin = PostgresConnection::Open(address, PostgresInstance::Shared().Password());
    const std::string loginToken = MintDemoToken(providerSecret, "facebook", "fb-cut-other", "x", "x@example.com",
        DemoIdentityToken::NowSeconds() + 600);
    std::vector<int64_t> lessonIds;
    for (const auto& lesson : Lessons(4)) {
        lessonIds.push_back(lesson.id);
    }
    ASSERT_FALSE(lessonIds.empty());
    std::atomic<bool> done {false};
    // Guards statuses and unreadable, which the four client threads share.
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::string> unreadable;
    const std::vector<std::string> paths = {"/api/college/featured_courses", "/api/profile", "/api/college/topics",
        "/api/college/user_courses", "/api/college/course_lessons/4", "/api/college/user_course_lessons/4"};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            auto client = Server(0).Client();
            for (size_t i = t; !done; ++i) {
                // The remainder by 4 picks the request: 1 is a purchase, 2 a sign-in, 0 and 3 a
                // read. Twelve steps in a row read all six paths: steps 0, 3, 4, 7, 8 and 11 take
                // paths 0, 3, 4, 1, 2 and 5.
                const std::string& path = paths[i % paths.size()];
                // Writes too: a purchase (refused for want of points, after its transaction) and a sign-in.
                httplib::Result reply = i % 4 == 1
                    ? client.Get(("/api/college/purchase_lesson/" + std::to_string(lessonIds[i % lessonIds.size()])).c_str(),
                        {{"Authorization", "Bearer " + session}})
                    : i % 4 == 2 ? client.Post("/api/auth/fblogin", httplib::Params {{"fbtoken", loginToken}})
                                 : client.Get(path.c_str(), {{"Authorization", "Bearer " + session}});
                std::lock_guard lock(mutex);
                // A request without any reply counts as status 0, which the check at the end does
                // not accept.
                const int status = reply ? reply->status : 0;
                ++statuses[status];
                if (reply && !json::parse(reply->body, nullptr, false).is_object()) {
                    unreadable.push_back(path + ": " + reply->body.substr(0, 100));
                }
            }
        });
    }
    int cuts = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        // Ends the sessions that carry the server's application name. The comparison with
        // pg_backend_pid() spares the connection that runs this query, and COUNT brings the result
        // down to one row.
        auto cut = admin->Prepare("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                  "WHERE application_name = 'college-server' AND pid <> pg_backend_pid()");
        if (cut.Step()) {
            cuts += static_cast<int>(cut.Int(0));
        }
        // A short pause between cuts, so that over three seconds they fall at many different
        // points of the requests.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // After the flag is set and the threads are joined, the shared results can be read without the
    // lock.
    done = true;
    for (auto& client : clients) {
        client.join();
    }
    std::string seen;
    for (auto [status, count] : statuses) {
        seen += std::to_string(status) + "×" + std::to_string(count) + " ";
    }
    // Without at least one cut and one answered request, the checks below would prove nothing.
    EXPECT_GT(cuts, 0);
    EXPECT_GT(statuses[200], 0) << seen;
    // Refused purchases (too few points, an earlier lesson unbought) are answers too.
    for (auto [status, count] : statuses) {
        // Status 0 and 500 both fail here. Reading statuses[200] above may have added an entry
        // with count 0, which does no harm as 200 is accepted.
        EXPECT_TRUE(status == 200 || status == 503 || status == 402 || status == 409)
            << seen << "\n" << Server(0).Log().substr(0, 3000);
    }
    EXPECT_TRUE(unreadable.empty()) << unreadable.front();
    // The database back for everyone: the next requests are served again.
    EXPECT_EQ(Get(0, "/api/college/featured_courses")["data"].size(), 7u);
}

} // namespace
