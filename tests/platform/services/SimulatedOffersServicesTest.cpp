// The desktop's simulated offerwall and ad service: events at the next pump, content on
// the surface, rewards posted to the server as the networks' servers would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/ServiceSurface.h"
#include "platform/services/SimulatedAdService.h"
#include "platform/services/SimulatedOfferwall.h"
#include "platform/services/SimulatedRewardCallback.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedHttpClient.h"

namespace {

// Drives a simulated offerwall and ad service that share one trace, one content surface and one
// reward callback posting to a scripted HTTP client. The tests set an outcome, make a call and
// then pump, and compare the strings that the subscribed handlers appended to events. Declaration
// order matters: the services take the addresses of the trace, the surface and the rewards, which
// must be built before them and outlive them. A posted reward stays unanswered until a test
// scripts a reply and delivers completions, and its outcome is then read from the trace.
struct Services {
    RecordingTrace trace;
    ScriptedHttpClient http;
    ServiceSurface surface;
    SimulatedRewardCallback rewards{&http, &trace, "http://server.test", "reward-secret"};
    SimulatedOfferwall offerwall{&trace, &surface, &rewards};
    SimulatedAdService ads{&trace, &surface, &rewards};
    std::vector<std::string> events;

    // The handlers capture this, so a Services has to stay where it was built; a copy or move
    // would leave them writing to the old object's events.
    Services() {
        offerwall.connectSuccess.Subscribe([this] { events.push_back("connected"); });
        offerwall.connectFailure.Subscribe([this] { events.push_back("connect failed"); });
        offerwall.contentReady.Subscribe([this](const OfferwallPlacementHandle& p) { events.push_back("ready " + p->GetName()); });
        // The error text is dropped, so the expected strings depend on the placement name alone.
        offerwall.requestFailure.Subscribe(
            [this](const OfferwallPlacementHandle& p, const std::string&) { events.push_back("failed " + p->GetName()); });
        offerwall.contentDismiss.Subscribe([this](const OfferwallPlacementHandle& p) { events.push_back("dismissed " + p->GetName()); });
    }
};

TEST(SimulatedOfferwall, OutcomesArriveAtTheNextPumpAndHeldOnesWhenTheyChange) {
    Services s;
    // A held connect survives a pump without raising either event.
    s.offerwall.SetConnectOutcome(SimulatedOutcome::hold);
    s.offerwall.Connect();
    s.offerwall.Pump();
    EXPECT_TRUE(s.events.empty());
    // Changing the outcome settles the held connect, yet its event still waits for the pump, so
    // handlers do not run inside the caller's own call.
    s.offerwall.SetConnectOutcome(SimulatedOutcome::fail);
    EXPECT_TRUE(s.events.empty()) << "never inside the call";
    s.offerwall.Pump();
    EXPECT_EQ(s.events, std::vector<std::string>{"connect failed"});
    s.offerwall.SetConnectOutcome(SimulatedOutcome::ok);
    s.offerwall.Connect();
    s.offerwall.Pump();
    EXPECT_TRUE(s.offerwall.IsConnected());

    // The hold applies to one placement by name; WhatsAppChat keeps the default outcome and
    // becomes ready at the same pump.
    s.offerwall.SetContentOutcome("AppLaunch", SimulatedOutcome::hold);
    auto launch = s.offerwall.CreatePlacement("AppLaunch");
    auto chat = s.offerwall.CreatePlacement("WhatsAppChat");
    launch->RequestContent();
    chat->RequestContent();
    s.offerwall.Pump();
    EXPECT_EQ(s.events.back(), "ready WhatsAppChat");
    EXPECT_FALSE(launch->IsContentReady());
    // The "*" outcome also reaches a placement that was given its own, so the held AppLaunch
    // request fails at the next pump.
    s.offerwall.SetContentOutcome("*", SimulatedOutcome::fail);
    s.offerwall.Pump();
    EXPECT_EQ(s.events.back(), "failed AppLaunch");
    s.offerwall.Disconnect();
    // With the outcome back to ok, the missing connection is what keeps AppLaunch from loading. A
    // ready event at the end of the list would break the check below.
    s.offerwall.SetContentOutcome("*", SimulatedOutcome::ok);
    launch->RequestContent();
    s.offerwall.Pump();
    EXPECT_EQ(s.events.back(), "failed AppLaunch") << "no content without a connection";
}

TEST(SimulatedOfferwall, ShownContentEarnsThroughTheRewardCallbackAndClosesWithADismiss) {
    Services s;
    std::string why;
    // Earning needs a placement on the surface; the refusal gives its reason through why.
    EXPECT_FALSE(s.offerwall.Earn(50, &why));
    EXPECT_NE(why.find("placement shown"), std::string::npos);
    s.offerwall.Connect();
    s.offerwall.Pump();
    // Set before earning, because this id is posted as uid in the reward.
    s.offerwall.SetUserID("7");
    auto wall = s.offerwall.CreatePlacement("Offerwall");
    wall->ShowContent();
    EXPECT_FALSE(s.surface.Current()) << "nothing loaded: nothing shown";
    wall->RequestContent();
    s.offerwall.Pump();
    wall->ShowContent();
    ASSERT_TRUE(s.surface.Current());
    EXPECT_EQ(s.surface.Current()->title, "Offerwall");
    EXPECT_FALSE(wall->IsContentReady()) << "shown content is used up";

    // Earning twice from one showing is allowed, unlike a rewarded video, which pays once.
    ASSERT_TRUE(s.offerwall.Earn(50, &why)) << why;
    ASSERT_TRUE(s.offerwall.Earn(50, &why)) << why;
    // Both posts are recorded but still unanswered here, so their fields can be checked before any
    // reply is scripted.
    ASSERT_EQ(s.http.Count("/demo/reward"), 2u);
    const HttpRequest& first = s.http.Requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(first, "X-Demo-Secret"), "reward-secret");
    EXPECT_EQ(ScriptedHttpClient::FormValue(first, "uid"), "7");
    EXPECT_EQ(ScriptedHttpClient::FormValue(first, "points"), "50");
    EXPECT_EQ(ScriptedHttpClient::FormValue(first, "source"), "offerwall");
    // Both rewards carry the same user and the same 50 points, so the transaction id is what tells
    // them apart.
    EXPECT_NE(ScriptedHttpClient::FormValue(first, "tid"), ScriptedHttpClient::FormValue(s.http.Requests()[1], "tid"))
        << "a fresh transaction id per callback";
    // Replies go to the requests in order: the first reward is credited with a balance of 200, the
    // second is refused by the 422.
    s.http.Respond("/demo/reward", 200, R"({"message":"Success","points":200})");
    s.http.Respond("/demo/reward", 422, R"({"status":0,"message":"لا يمكن إضافة هذه النقاط إلى رصيدك"})");
    s.http.DeliverCompletions();
    const auto rewards = s.trace.OfKind("reward");
    ASSERT_EQ(rewards.size(), 2u);
    EXPECT_EQ(rewards[0].fields["outcome"], "credited");
    EXPECT_EQ(rewards[0].fields["balance"], 200);
    EXPECT_EQ(rewards[1].fields["outcome"], "refused");
    // The secret travels in a request header and must not reach the trace. Dumping all fields of a
    // record also searches nested values.
    for (const auto& record : s.trace.Records()) EXPECT_EQ(record.fields.dump().find("reward-secret"), std::string::npos);

    s.surface.Close();
    EXPECT_NE(s.events.back(), "dismissed Offerwall") << "the dismiss comes at the next pump";
    s.offerwall.Pump();
    EXPECT_EQ(s.events.back(), "dismissed Offerwall");
}

TEST(SimulatedAdService, RewardedVideoWatchedToItsEndCreditsTheUser) {
    Services s;
    // A separate list, since Services subscribes to the offerwall's signals and not to those of
    // the ads.
    std::vector<std::string> events;
    s.ads.rewardedVideoRewarded.Subscribe([&](const std::string& placement) { events.push_back("rewarded " + placement); });
    s.ads.interstitialReady.Subscribe([&] { events.push_back("interstitial ready"); });
    EXPECT_FALSE(s.ads.IsRewardedVideoAvailable()) << "not before the service starts";
    s.ads.Init("1a2b3c4d", {AdUnit::rewardedVideo, AdUnit::interstitial, AdUnit::offerwall});
    s.ads.LoadInterstitial();
    EXPECT_FALSE(s.ads.IsInterstitialReady());
    s.ads.Pump();
    EXPECT_TRUE(s.ads.IsInterstitialReady());
    // Comparing the whole list shows that the pump raised the ready event once and no reward.
    EXPECT_EQ(events, std::vector<std::string>{"interstitial ready"});
    // The key given to Init must not appear in the traced calls.
    for (const auto& record : s.trace.OfKind("service_call")) EXPECT_EQ(record.fields.dump().find("1a2b3c4d"), std::string::npos);

    s.ads.SetDynamicUserId("7");
    s.ads.ShowRewardedVideo();
    ASSERT_TRUE(s.surface.Current());
    EXPECT_EQ(s.surface.Current()->title, "RewardedVideo");
    std::string why;
    ASSERT_TRUE(s.ads.WatchRewardedVideo(&why)) << why;
    // The second watch is refused at once, before any pump, and the count of one post below shows
    // that it sent nothing.
    EXPECT_FALSE(s.ads.WatchRewardedVideo(&why)) << "one reward per video";
    s.ads.Pump();
    // ShowRewardedVideo was given no placement, so the event carries the default name.
    EXPECT_EQ(events.back(), "rewarded DefaultRewardedVideo");
    ASSERT_EQ(s.http.Count("/demo/reward"), 1u);
    EXPECT_EQ(ScriptedHttpClient::FormValue(s.http.Requests()[0], "source"), "ads");
    EXPECT_EQ(ScriptedHttpClient::FormValue(s.http.Requests()[0], "uid"), "7");
}

}  // namespace
