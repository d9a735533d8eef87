// The points screen, the placements and the ads: the college binary, headless, against a
// real college-server on 127.0.0.1, the simulated services posting their rewards to it.
#include <gtest/gtest.h>

#include <thread>

#include "server/store/SqlConnection.h"
#include "tests/shell/integration/Processes.h"

namespace {

// Spliced into a script line after expect-toast, so it must stay on one line.
const std::string genericFailure = "حدث خطأ ما حاول مرة اخرى";

// GoogleTest builds a new fixture for each test, so each one gets its own server and folders, and
// points earned in one test do not carry over to another.
class OffersRoad : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(serverFolder.Path(), &error)) << error;
    }

    // The extra arguments go after the server's own. The app's data folder is the same on each
    // call, so a second run within one test would find what the first left there.
    CollegeRun Run(const std::string& script, std::vector<std::string> more = {}) {
        std::vector<std::string> args = server.AppArguments(folder.Path() / "data");
        args.insert(args.end(), more.begin(), more.end());
        return RunCollege(folder.Path(), script, args);
    }

    // Reads the server's database file directly, past the app and the HTTP interface. Only the
    // first column of the first row is returned; -1 means no row matched, which a COUNT query
    // never gives.
    int64_t Query(const std::string& sql) {
        auto db = SqlConnection::Open((serverFolder.Path() / "college.db").string());
        auto read = db->Prepare(sql);
        return read.Step() ? read.Int(0) : -1;
    }

    // The service calls and events of one service, as "call" or "event" names in order.
    static std::vector<std::string> Calls(const CollegeRun& run, const std::string& service) {
        std::vector<std::string> calls;
        // The separating space is added even when a record has no placement, so such an entry
        // reads "init " with a space at the end. That is why the tests compare prefixes and not
        // whole names.
        for (const auto& r : run.OfKind("service_call"))
            if (r.value("service", "") == service) calls.push_back(r.value("call", "") + " " + r.value("placement", ""));
        return calls;
    }

    // Members are destroyed in reverse order, so the server goes before the folders that hold its
    // database and the app's files.
    TempFolder serverFolder{"offers-road-server"};
    TempFolder folder{"offers-road"};
    ServerProcess server;
};

// Closes one overlay before the login and the AfterLogin one after it, so steps appended to this
// script start on Home with neither in the way.
const char* const signInScript =
    "fb-account fb-1001\n"
    "wait-idle\n"
    "tap ServiceOverlayClose\n"
    "fb-login ok\n"
    "tap FacebookLoginButton\n"
    "wait-idle\n"
    "expect-screen Home\n"
    "wait 2.1\n"
    "wait-idle\n"
    "expect-text ServiceOverlayTitle AfterLogin\n"
    "tap ServiceOverlayClose\n";

// The balance goes from 150 to 200 by way of the server: the service posts 50 points, and the app
// shows them when the points screen is opened again. That is why the script goes Home and back
// before it expects 200.
TEST_F(OffersRoad, EarningInTheOfferwallRaisesTheBalanceThroughTheServer) {
    auto run = Run(std::string(signInScript) +
                   "tap OffersButton\n"
                   "wait-idle\n"
                   "expect-text OffersPoints 150\n"
                   "tap OfferwallButton\n"
                   "wait-idle\n"
                   "expect-text ServiceOverlayTitle Offerwall\n"
                   "offerwall earn 50\n"
                   "wait-idle\n"
                   "tap ServiceOverlayClose\n"
                   "tap HomeButton\n"
                   "wait-idle\n"
                   "tap OffersButton\n"
                   "wait-idle\n"
                   "expect-text OffersPoints 200\n"
                   "tap AdOfferwallButton\n"
                   "wait-idle\n"
                   "expect-text ServiceOverlayTitle AdOfferwall\n"
                   "tap ServiceOverlayClose\n");
    // exitCode is optional, and an empty one does not equal 0, so a run without an exit code fails
    // here too.
    ASSERT_EQ(run.exitCode, 0) << run.Output();

    const auto rewards = run.OfKind("reward");
    // Must stop the test when it fails, since the lines below read rewards[0].
    ASSERT_EQ(rewards.size(), 1u) << run.Output();
    EXPECT_EQ(rewards[0].value("outcome", ""), "credited");
    EXPECT_EQ(rewards[0].value("source", ""), "offerwall");
    EXPECT_EQ(rewards[0].value("points", 0), 50);
    EXPECT_EQ(rewards[0].value("balance", 0), 200);
    const std::string tid = rewards[0].value("tid", "");
    EXPECT_EQ(tid.size(), 32u);
    // Matching on tid ties the database row to the very reward in the run's trace; a count of
    // exactly 1 also shows it was not stored twice.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM rewards WHERE source = 'offerwall' AND points = 50 AND tid = '" + tid + "'"), 1);
    EXPECT_EQ(Query("SELECT points FROM users WHERE sub = 'fb-1001'"), 200);

    // The placements opened in the order of the road; the ad service started with each balance read.
    std::vector<std::string> shown;
    // "show_content" and the space after it are 13 characters, so substr(13) leaves just the
    // placement: "show_content Offerwall" gives "Offerwall".
    for (const auto& call : Calls(run, "offerwall"))
        if (call.rfind("show_content", 0) == 0) shown.push_back(call.substr(13));
    EXPECT_EQ(shown, (std::vector<std::string>{"AppLaunch", "AppLaunch", "AfterLogin", "Offerwall"}));
    std::size_t starts = 0;
    // The comparison is a bool, so each call that starts with "init" adds 1.
    for (const auto& call : Calls(run, "ads")) starts += call.rfind("init", 0) == 0;
    EXPECT_EQ(starts, 3u) << "sign-in and two points readings";
    for (const auto& record : run.trace) EXPECT_EQ(record.dump().find("drw-"), std::string::npos) << "no reward secret";
}

TEST_F(OffersRoad, AUserWithNoPointsSeesZeroAndTheServicesStillStart) {
    auto run = Run("fb-account fb-1003\n"
                   "offerwall content * hold\n"
                   "fb-login ok\n"
                   "wait-idle\n"
                   "tap FacebookLoginButton\n"
                   "wait-idle\n"
                   "tap OffersButton\n"
                   "wait-idle\n"
                   "expect-screen Offers\n"
                   "expect-text OffersPoints 0\n"
                   "expect-hidden Loader\n");
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    std::size_t starts = 0;
    for (const auto& call : Calls(run, "ads")) starts += call.rfind("init", 0) == 0;
    // One start for the sign-in and one for the single opening of the points screen: a balance of
    // 0 counts as a reading like any other.
    EXPECT_EQ(starts, 2u);
}

TEST_F(OffersRoad, ServerGoneWhenThePointsScreenOpensSaysSoAndRestartsNothing) {
    // This thread stops the server once the run says it is signed in.
    std::thread stopper([&] {
        // The file name follows from the name "gone" given to RunCollegeNamed below; the two must
        // change together.
        const auto out = folder.Path() / "gone.out";
        // Polls for the line the script echoes once it is on Home. 1500 rounds of 10 ms cap the
        // wait at about 15 seconds, so the thread ends, and join returns, even if the run never
        // gets that far.
        for (int i = 0; i < 1500 && ReadText(out).find("stop the server now") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.Stop();
    });
    std::vector<std::string> args = server.AppArguments(folder.Path() / "data");
    auto run = RunCollegeNamed(folder.Path(), "gone",
                               "offerwall content * hold\n"
                               "fb-account fb-1001\n"
                               "fb-login ok\n"
                               "wait-idle\n"
                               "tap FacebookLoginButton\n"
                               "wait-idle\n"
                               "expect-screen Home\n"
                               "echo stop the server now\n"
                               // The server ends once its kept-alive connections idle out.
                               "sleep 5\n"
                               "tap OffersButton\n"
                               "wait-idle\n"
                               "expect-screen Offers\n"
                               "expect-hidden Loader\n"
                               "expect-toast " + genericFailure + "\n"
                               "expect-text OffersPoints 0\n",
                               args);
    // Has to come before the ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the whole test program.
    stopper.join();
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    // Only sign-in started the services: the failed reading restarted nothing.
    std::size_t starts = 0, creates = 0;
    for (const auto& call : Calls(run, "ads")) starts += call.rfind("init", 0) == 0;
    for (const auto& call : Calls(run, "offerwall")) creates += call.rfind("create_placement", 0) == 0;
    // A reading that succeeded would have made this 2, as in the test above.
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(creates, 5u + 7u) << "at start (signed out) and at sign-in";
}

// wait-idle has to settle although another retry is always due; if it waited for the retries to
// end, the run could not finish in time.
TEST_F(OffersRoad, AnOfferwallThatNeverConnectsBacksOffAndWaitIdleSettles) {
    auto run = Run("offerwall connect fail\n"
                   "fb-account fb-1001\n"
                   "fb-login ok\n"
                   "wait-idle\n"
                   "tap FacebookLoginButton\n"
                   "wait-idle\n"
                   "expect-screen Home\n"
                   "wait 10\n"
                   "wait-idle\n"
                   "expect-hidden ServiceOverlay\n",
                   {"--set", "offerwallConnectAtStart=false"});
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    std::size_t connects = 0;
    // The prefix match counts every recorded name that begins with "connect", not only the
    // attempts themselves.
    for (const auto& call : Calls(run, "offerwall")) connects += call.rfind("connect", 0) == 0;
    // Retries 1, 2, 4 and 8 seconds apart: a handful in ten seconds, not one a frame.
    EXPECT_GE(connects, 3u);
    // Attempts fall at about 0, 1, 3 and 7 seconds, the next only at 15, so roughly four fit into
    // the wait. The bounds leave room on both sides, while a retry on each frame would give
    // hundreds.
    EXPECT_LE(connects, 8u);
    EXPECT_LT(run.took, std::chrono::seconds(15));
}

}  // namespace
