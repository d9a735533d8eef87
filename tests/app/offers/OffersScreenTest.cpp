// The points screen through the whole scene: the balance read from the profile reply,
// and what a bad or missing reply leaves as it was.
#include <gtest/gtest.h>

#include <optional>

#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/offers/OffersScreenManager.h"
#include "tests/app/scene/AppSceneFixture.h"

namespace {

// Starts from a known state: user 7 is signed in with 150 points, so a case that keeps the old
// balance can be told from one that writes a new figure.
class OffersScreenTest : public AppSceneFixture {
protected:
    // The base set-up has to run before the shared user data and the managers are used. The toasts
    // are cleared last, so that whatever the start and the sign-in reported does not count in a
    // test.
    void SetUp() override {
        AppSceneFixture::SetUp();
        SignIn();
        Shared().userData.Id("7");
        Shared().userData.CurrencyBalance(150);
        // Writes the balance just set to the label, which the failure cases later expect to still
        // read 150.
        OffersScreenManager::Instance().UpdatePoints();
        offerwall.connected = true;
        system.toasts.clear();
    }

    // Leaves the profile request unanswered, so that a test can look at the waiting state first
    // and then choose the reply.
    void OpenPoints() {
        UIManager::Instance().GoToScreen("Offers");
        engine.RunFrame(frame);
    }

    // The text is matched against the recorded call, so its two spaces after "init" belong to it.
    // Together with PlacementRuns it shows whether a reply restarted the services.
    std::size_t AdStarts() const { return ads.Count("init  rewarded_video interstitial offerwall"); }
    std::size_t PlacementRuns() const { return offerwall.Count("create Offerwall"); }
};

// One table covers both outcomes. A readable figure changes balance and label and restarts both
// services once; a failed reading leaves 150, gives one toast and restarts nothing.
TEST_F(OffersScreenTest, ReplyDecidesTheBalanceAndWhetherTheServicesRestart) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: no reply
        long status;
        std::optional<int> balance;       // none: the reply fails
    };
    // The figure decides, not the HTTP status: 300 points arriving with status 500 still count.
    // Points may be a number or a text, but 2147483648 is one more than a signed 32-bit integer
    // holds, so it fails like a missing or null value.
    const std::vector<Case> cases = {
        {"zero points", R"({"uid":"7","points":0})", 200, 0},
        {"points as a text", R"({"points":"120"})", 200, 120},
        {"a new figure, status not read", R"({"points":300})", 500, 300},
        {"no points", R"({"status":0,"message":"x"})", 200, std::nullopt},
        {"no JSON", "<html>busy</html>", 200, std::nullopt},
        {"points past 32 bits", R"({"points":2147483648})", 200, std::nullopt},
        {"points null", R"({"points":null})", 200, std::nullopt},
        {"no reply", std::nullopt, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have changed the balance, so it goes back to 150 with its label
        // before the screen opens.
        Shared().userData.CurrencyBalance(150);
        OffersScreenManager::Instance().UpdatePoints();
        system.toasts.clear();
        // The fakes keep counting across the cases, so the checks compare with these snapshots
        // instead of with fixed totals.
        const std::size_t starts = AdStarts(), runs = PlacementRuns();
        OpenPoints();
        EXPECT_TRUE(Shown("Loader"));
        const HttpRequest* request = http.FindLast("/api/profile");
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->method, "GET");
        EXPECT_EQ(request->url, "https://college.test/api/profile");
        if (c.body)
            http.Respond("/api/profile", c.status, *c.body);
        else
            http.Fail("/api/profile");
        engine.RunFrame(frame);
        EXPECT_FALSE(Shown("Loader"));
        EXPECT_FALSE(Shown("InputBlocker"));
        if (c.balance) {
            EXPECT_EQ(Shared().userData.CurrencyBalance(), *c.balance);
            EXPECT_EQ(TextOf("OffersPoints"), std::to_string(*c.balance));
            EXPECT_TRUE(system.toasts.empty());
            EXPECT_EQ(AdStarts(), starts + 1);
            EXPECT_EQ(PlacementRuns(), runs + 1);
        } else {
            EXPECT_EQ(Shared().userData.CurrencyBalance(), 150);
            EXPECT_EQ(TextOf("OffersPoints"), "150");
            EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::genericFailure});
            EXPECT_EQ(AdStarts(), starts) << "a failed reading restarts nothing";
            EXPECT_EQ(PlacementRuns(), runs);
        }
        // Leaving the screen makes the next OpenPoints a real opening. The requests of the home
        // screen are answered here so that none is left waiting in the next case.
        UIManager::Instance().GoToScreen("Home");
        engine.RunFrame(frame);
        while (http.FindUnanswered("/api/college/")) http.Respond("/api/college/", 200, R"({"data":[]})");
        engine.RunFrame(frame);
    }
}

// The second opening does not cancel the first. Both requests go out, both replies restart the ad
// service, and the later figure, 20, stays on the label.
TEST_F(OffersScreenTest, TwoEarlyOpeningsHandleEachReplyInFull) {
    OpenPoints();
    // Called directly because the screen is already open; this sends the second request before the
    // first has its reply.
    OffersScreenManager::Instance().InitializeOffersScreen();
    ASSERT_EQ(http.Count("/api/profile"), 2u);
    const std::size_t starts = AdStarts();
    http.Respond("/api/profile", 200, R"({"points":10})");
    http.Respond("/api/profile", 200, R"({"points":20})");
    engine.RunFrame(frame);
    EXPECT_EQ(TextOf("OffersPoints"), "20");
    EXPECT_EQ(AdStarts(), starts + 2);
    EXPECT_FALSE(Shown("Loader"));
}

// The placements are made again before the ad service starts, and the loader goes last.
TEST_F(OffersScreenTest, ThePlacementsRestartBeforeTheAdService) {
    offerwall.trace = &trace;
    ads.trace = &trace;
    OpenPoints();
    // Calls traced while the screen opened lie before this index and are left out of the order.
    const std::size_t before = trace.Count("service_call");
    http.Respond("/api/profile", 200, R"({"points":40})");
    engine.RunFrame(frame);
    std::vector<std::string> order;
    const auto calls = trace.OfKind("service_call");
    for (std::size_t i = before; i < calls.size(); ++i) {
        const TraceRecord& r = calls[i];
        const std::string call = r.fields.value("call", "");
        // Only a few telling calls are kept, so other service calls may come between them without
        // breaking the test. The rfind at position 0 is a prefix test for "init ".
        if (call == "create Offerwall" || call == "create WhatsAppChat" || call.rfind("init ", 0) == 0 ||
            call == "load_interstitial")
            order.push_back(r.fields.value("service", "") + " " + call);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"offerwall create Offerwall", "offerwall create WhatsAppChat",
                                               "ads init  rewarded_video interstitial offerwall", "ads load_interstitial"}));
    EXPECT_FALSE(Shown("Loader"));
    offerwall.trace = nullptr;
    ads.trace = nullptr;
}

// Each button leads to a different service: the first shows the placement "Offerwall", the second
// sets the user id on the ad service and then shows its own offerwall.
TEST_F(OffersScreenTest, ButtonsOpenTheTwoOfferwalls) {
    OpenPoints();
    http.Respond("/api/profile", 200, R"({"points":10})");
    engine.RunFrame(frame);
    // Marked ready after the reply, because the reply makes the placements again and Latest must
    // find the new one.
    offerwall.Latest("Offerwall")->ready = true;
    Tap("OfferwallButton");
    EXPECT_EQ(offerwall.Shown(), std::vector<std::string>{"Offerwall"});
    ads.offerwallAvailable = true;
    const std::size_t before = ads.calls.size();
    Tap("AdOfferwallButton");
    EXPECT_EQ(ads.CallsSince(before), (std::vector<std::string>{"set_user_id 7", "show_offerwall"}));
}

}  // namespace
