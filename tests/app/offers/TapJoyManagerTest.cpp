// Offerwall placements through the scene and the fake offerwall service.
#include <gtest/gtest.h>

#include "app/core/Texts.h"
#include "app/offers/TapJoyManager.h"
#include "tests/app/scene/AppSceneFixture.h"
#include "tests/support/CapturedLog.h"

namespace {

// The tests drive the manager through the fake service's events and compare the calls it recorded,
// in order. Most take a snapshot of the call count first and look at what came after it.
class TapJoyTest : public AppSceneFixture {
protected:
    // Drops what was recorded before the scene starts, so that tests can compare the whole list or
    // count from zero.
    void BeforeStart() override { offerwall.calls.clear(); }
    void SetUp() override {
        AppSceneFixture::SetUp();
        system.toasts.clear();
    }

    TapJoyManager& tapjoy() { return TapJoyManager::Instance(); }

    // The service connects and the manager creates its placements.
    void Connect(bool signedIn = true, const std::string& id = "7") {
        // The sign-in and the id come before the connection event, since the manager reads both
        // while it creates the placements in answer to that event.
        if (signedIn) SignIn();
        Shared().userData.Id(id);
        offerwall.ConnectSucceeds();
    }
    // The pending placement is the one to be shown when its content arrives; an empty handle reads
    // as "none".
    std::string Pending() { return tapjoy().lazyLoadPlacement ? tapjoy().lazyLoadPlacement->GetName() : "none"; }
};

// Three states in turn: without a connection nothing is created, connected but signed out gives
// five placements, and signed in adds "Offerwall" and "AfterLogin".
TEST_F(TapJoyTest, InitCreatesThePlacementsInOrderOnlyWhenConnected) {
    tapjoy().InitTapjoy();
    EXPECT_TRUE(offerwall.calls.empty()) << "not connected: nothing is created";

    // Signed out, no user id is sent, and the two placements that need a user stay empty.
    Connect(false);
    EXPECT_EQ(offerwall.calls,
              (std::vector<std::string>{"create AppLaunch", "request AppLaunch", "create BetweenVideos", "request BetweenVideos",
                                        "create NoCurrency", "request NoCurrency", "create MessangerChat", "request MessangerChat",
                                        "create WhatsAppChat", "request WhatsAppChat"}));
    EXPECT_TRUE(tapjoy().tapjoyPlacement.empty());
    EXPECT_TRUE(tapjoy().placementAfterLogin.empty());

    SignIn();
    Shared().userData.Id("");
    const std::size_t before = offerwall.calls.size();
    tapjoy().InitTapjoy();
    const auto calls = offerwall.CallsSince(before);
    // Stops the test before the iterator arithmetic below could run past the end of a shorter
    // list.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"set_user_id ", "create Offerwall", "request Offerwall", "create AfterLogin", "request AfterLogin"}))
        << "signed in: the user id is set even when empty";
    EXPECT_EQ(tapjoy().tapjoyPlacement->GetName(), "Offerwall");
}

// The open procedure, over the states a placement can be in.
TEST_F(TapJoyTest, OpeningAPlacement) {
    // The fields connected, created, id and ready set the scene; calls and pendingAfter are what
    // one opening of "AppLaunch" must leave behind.
    struct Case {
        const char* name;
        bool connected;
        bool created;
        const char* id;
        bool ready;
        std::vector<std::string> calls;
        std::string pendingAfter;  // with "WhatsAppChat" pending before
    };
    // Without a connection the opening asks for one and makes its own handle the pending one,
    // which reads "none" if it was not created. When ready it shows at once and leaves
    // "WhatsAppChat" pending. When not ready it requests content and takes over as pending.
    // Connected but not created, it sets the user id and changes nothing else.
    const std::vector<Case> cases = {
        {"never connected", false, false, "7", false, {"connect"}, "none"},
        {"connection lost", false, true, "7", false, {"connect"}, "AppLaunch"},
        {"ready", true, true, "7", true, {"set_user_id 7", "show AppLaunch"}, "WhatsAppChat"},
        {"ready, no user id", true, true, "", true, {"show AppLaunch"}, "WhatsAppChat"},
        {"not ready", true, true, "7", false, {"set_user_id 7", "request AppLaunch"}, "AppLaunch"},
        {"connected, never created", true, false, "7", false, {"set_user_id 7"}, "WhatsAppChat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the handles of the case before, so that "never created" really starts with empty
        // fields.
        for (PlacementField* field : {&tapjoy().tapjoyPlacement, &tapjoy().placementAppLaunch, &tapjoy().placementBetweenVideos,
                                      &tapjoy().placementNoCurrency, &tapjoy().placementMessanger, &tapjoy().placementWhatsApp,
                                      &tapjoy().placementAfterLogin})
            field->Clear();
        offerwall.created.clear();
        Shared().userData.Id(c.id);
        if (c.created) {
            // InitTapjoy creates nothing without a connection, so the fake is connected here
            // whatever the case says; the case's own value follows below.
            offerwall.connected = true;
            tapjoy().InitTapjoy();
        }
        // The pending placement before: a handle named WhatsAppChat.
        tapjoy().lazyLoadPlacement = OfferwallPlacementHandle(std::make_shared<FakeOfferwallService::Placement>(&offerwall, "WhatsAppChat"));
        offerwall.connected = c.connected;
        if (c.ready) offerwall.Latest("AppLaunch")->ready = true;
        // Taken after InitTapjoy, whose create and request calls are not part of the opening.
        const std::size_t before = offerwall.calls.size();
        tapjoy().OpenTapjoyAppLaunch();
        EXPECT_EQ(offerwall.CallsSince(before), c.calls);
        EXPECT_EQ(Pending(), c.pendingAfter);
        EXPECT_TRUE(system.toasts.empty());
    }
}

// There is one pending slot. It is matched by placement name, while the handle that gets shown is
// the one the event brings.
TEST_F(TapJoyTest, ContentReadyShowsOnlyThePendingNameAndTheReadyHandle) {
    Connect();
    // Two openings in a row, neither ready: only the second opens when content comes.
    tapjoy().OpenTapjoyAppLaunch();
    // Takes the pending slot over from "AppLaunch", whose content is then no longer awaited.
    tapjoy().OpenTapjoyWhatsApp();
    offerwall.ContentArrives("AppLaunch");
    EXPECT_TRUE(offerwall.Shown().empty()) << "content nobody waits for is not shown";
    EXPECT_TRUE(tapjoy().placementAppLaunch->IsContentReady()) << "it stays loaded";
    // The placements are made again (the points screen opened): the pending one is matched by name.
    auto oldHandle = tapjoy().placementWhatsApp.Handle();
    tapjoy().InitTapjoy();
    // Without a new handle the rest would not tell a match by name from a match by handle.
    ASSERT_NE(tapjoy().placementWhatsApp.Handle(), oldHandle);
    offerwall.ContentArrives("WhatsAppChat");
    EXPECT_EQ(offerwall.Shown(), std::vector<std::string>{"WhatsAppChat"});
    EXPECT_EQ(Pending(), "none");
    EXPECT_EQ(offerwall.calls.back(), "show WhatsAppChat");
    EXPECT_FALSE(tapjoy().placementWhatsApp->IsContentReady()) << "the ready handle, the new one, was shown";

    // An immediate show leaves what was pending.
    tapjoy().OpenTapjoyNoCurrency();
    // Sets up the last check: "NoCurrency" is waiting while "AppLaunch", which is ready, gets
    // shown directly.
    ASSERT_EQ(Pending(), "NoCurrency");
    offerwall.Latest("AppLaunch")->ready = true;
    tapjoy().OpenTapjoyAppLaunch();
    EXPECT_EQ(Pending(), "NoCurrency");
}

// Dismissing content asks for the next load without making the placement pending, so the new
// content waits for an opening instead of appearing by itself.
TEST_F(TapJoyTest, DismissedContentLoadsAgainForTheNextOpening) {
    Connect();
    offerwall.Latest("MessangerChat")->ready = true;
    tapjoy().OpenTapjoyMessanger();
    // Counted after the opening, so that the one extra request can only come from the dismissal.
    const std::size_t requests = offerwall.Count("request MessangerChat");
    offerwall.contentDismiss.Raise(tapjoy().placementMessanger.Handle());
    EXPECT_EQ(offerwall.Count("request MessangerChat"), requests + 1);
    offerwall.ContentArrives("MessangerChat");
    EXPECT_EQ(offerwall.Shown().size(), 1u) << "not pending: not shown by itself";
    tapjoy().OpenTapjoyMessanger();
    EXPECT_EQ(offerwall.Shown().size(), 2u) << "shown at once";
}

// Unlike the other openings, this one refuses a user without an id and may tell the user to wait.
TEST_F(TapJoyTest, OpenOfferWallBranches) {
    struct Case {
        const char* name;
        bool connected;
        const char* id;
        bool ready;
        std::vector<std::string> calls;
        bool alert;
        std::string pendingAfter;
    };
    // The connection is checked before the user id: offline with an empty id still gives "connect"
    // and no alert. Connected with an empty id makes no service call and alerts, even though the
    // content is ready. Content not yet loaded is requested, made pending and alerted.
    const std::vector<Case> cases = {
        {"not connected", false, "7", false, {"connect"}, false, "Offerwall"},
        {"not connected, no user id", false, "", false, {"connect"}, false, "Offerwall"},
        {"no user id", true, "", true, {}, true, "none"},
        {"ready", true, "7", true, {"set_user_id 7", "show Offerwall"}, false, "none"},
        {"not ready", true, "7", false, {"set_user_id 7", "request Offerwall"}, true, "Offerwall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps a placement left pending by the case before from being carried into this one.
        tapjoy().lazyLoadPlacement.Clear();
        Connect(true, "7");
        Shared().userData.Id(c.id);
        // Set after Connect, which needs a connection to make the placements and creates the one
        // that Latest finds on the next line.
        offerwall.connected = c.connected;
        offerwall.Latest("Offerwall")->ready = c.ready;
        system.toasts.clear();
        const std::size_t before = offerwall.calls.size();
        tapjoy().OpenOfferWall();
        EXPECT_EQ(offerwall.CallsSince(before), c.calls);
        const std::vector<std::string> alert = {Texts::waitForDataToEarnPoints};
        EXPECT_EQ(system.toasts, c.alert ? alert : std::vector<std::string>());
        EXPECT_EQ(Pending(), c.pendingAfter);
    }
}

// The routine checks every two seconds. Checks near 2 and 4 seconds find no id; the id arrives at
// 4.1, so the check near 6 shows the placement and ends the routine.
TEST_F(TapJoyTest, AfterLoginRoutineWaitsForTheUserId) {
    Connect(true, "");
    offerwall.Latest("AfterLogin")->ready = true;
    tapjoy().OpenTapjoyAfterLogin();
    engine.Advance(2.1);
    EXPECT_TRUE(offerwall.Shown().empty());
    engine.Advance(2.0);
    EXPECT_TRUE(offerwall.Shown().empty()) << "still no id: another round";
    Shared().userData.Id("7");
    engine.Advance(2.0);
    EXPECT_EQ(offerwall.Shown(), std::vector<std::string>{"AfterLogin"});
    EXPECT_EQ(offerwall.Count("set_user_id 7"), 1u);
    // Long enough for several more rounds, had the routine kept running.
    engine.Advance(10);
    EXPECT_EQ(offerwall.Shown().size(), 1u) << "the routine ended";
}

// Two seconds after it starts, the routine connects a service that is not connected, or
// asks for content not yet ready; either way "AfterLogin" opens once it is loaded.
TEST_F(TapJoyTest, AfterLoginRoutineWithoutTheServiceOrTheContent) {
    struct Case {
        const char* name;
        bool connected;
        std::vector<std::string> calls;
    };
    // These calls come from the routine's first check. In both cases "AfterLogin" must also become
    // pending, which is what lets the content open it later.
    const std::vector<Case> cases = {
        {"not connected", false, {"connect"}},
        {"content not ready", true, {"set_user_id 7", "request AfterLogin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapjoy().lazyLoadPlacement.Clear();
        // The whole set is connected and made anew; the case then takes the connection or the
        // content away again.
        Connect(true, "7");
        offerwall.connected = c.connected;
        offerwall.Latest("AfterLogin")->ready = false;
        const std::size_t shown = offerwall.Shown().size();
        tapjoy().OpenTapjoyAfterLogin();
        // Taken after the routine has started, so a call made at its start would go unseen, while
        // one made during the first 1.9 seconds is caught.
        const std::size_t before = offerwall.calls.size();
        engine.Advance(1.9);
        EXPECT_EQ(offerwall.calls.size(), before) << "nothing before two seconds";
        // 1.9 and 0.2 make 2.1 seconds, just past the first check.
        engine.Advance(0.2);
        EXPECT_EQ(offerwall.CallsSince(before), c.calls);
        EXPECT_EQ(Pending(), "AfterLogin");
        EXPECT_EQ(offerwall.Shown().size(), shown);
        // Connecting makes the placements again, so the content that follows belongs to a new
        // handle and is matched to the pending one by name.
        if (!c.connected) offerwall.ConnectSucceeds();
        offerwall.ContentArrives("AfterLogin");
        ASSERT_EQ(offerwall.Shown().size(), shown + 1);
        EXPECT_EQ(offerwall.Shown().back(), "AfterLogin");
        EXPECT_EQ(Pending(), "none");
        EXPECT_TRUE(system.toasts.empty());
    }
}

// A round without an id logs three lines, a round with an id two. The id is set at 2.1 seconds,
// between the two rounds.
TEST_F(TapJoyTest, AfterLoginRoutineLogsEachRound) {
    Connect(true, "");
    offerwall.Latest("AfterLogin")->ready = true;
    CapturedLog log;
    tapjoy().OpenTapjoyAfterLogin();
    engine.Advance(2.1);
    Shared().userData.Id("7");
    engine.Advance(2.0);
    std::vector<std::string> lines;
    // Other parts may log too, so only info lines with one of the three known beginnings are kept.
    for (const LogLine& line : log.Lines())
        if (line.level == LogLevel::info &&
            (line.text.rfind("Opening After", 0) == 0 || line.text.rfind("USER ID", 0) == 0 || line.text.rfind("No User", 0) == 0))
            lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Opening After Loggin Ad", "USER ID: ", "No User ID Found",
                                               "Opening After Loggin Ad", "USER ID: 7"}));
    EXPECT_EQ(offerwall.Shown(), std::vector<std::string>{"AfterLogin"});
}

// Covers both kinds of retry: the connection has one delay for the service, content has one for
// each placement name.
TEST_F(TapJoyTest, FailuresAreRetriedWithABackOffOnTheFrameLoop) {
    // Connection failures: 1, 2, 4, 8 seconds apart, never inside the event.
    std::vector<double> connectTimes;
    // Simulated time, added up frame by frame, so the test does not depend on the real clock.
    double now = 0;
    offerwall.connectFailure.Raise();
    EXPECT_EQ(offerwall.Count("connect"), 0u) << "not at once";
    // With waits of 1, 2, 4 and 8 seconds the attempts fall near 1, 3, 7 and 15. The next wait is
    // 16 seconds, so a fifth attempt would come near 31, after the loop has ended.
    for (int i = 0; i < 16 * 60; ++i) {
        engine.RunFrame(frame);
        now += frame;
        // Each new attempt is made to fail at once, which schedules the next, longer wait.
        if (offerwall.Count("connect") > connectTimes.size()) {
            connectTimes.push_back(now);
            offerwall.connectFailure.Raise();
        }
    }
    ASSERT_EQ(connectTimes.size(), 4u);
    EXPECT_NEAR(connectTimes[0], 1, 0.05);
    EXPECT_NEAR(connectTimes[1] - connectTimes[0], 2, 0.05);
    EXPECT_NEAR(connectTimes[2] - connectTimes[1], 4, 0.05);
    EXPECT_NEAR(connectTimes[3] - connectTimes[2], 8, 0.05);
    // The delay is capped at a minute and a success starts it again from a second.
    for (int i = 0; i < 8; ++i) {
        tapjoy().HandleConnectFailure();
        // Longer than the one-minute cap, so the wait runs out before the next failure is
        // reported.
        engine.Advance(61);
    }
    EXPECT_EQ(tapjoy().ConnectRetryDelay(), TapJoyManager::longestRetryDelay);
    offerwall.ConnectSucceeds();
    EXPECT_EQ(tapjoy().ConnectRetryDelay(), TapJoyManager::firstRetryDelay);

    // Content failures: retried for the handle still held, dropped for a replaced one.
    Shared().userData.Id("7");
    // Signed in, InitTapjoy makes the placements anew, which gives the content failures below
    // fresh handles to report.
    SignIn();
    tapjoy().InitTapjoy();
    auto held = tapjoy().placementNoCurrency.Handle();
    offerwall.requestFailure.Raise(held, "no fill");
    auto replaced = tapjoy().placementBetweenVideos.Handle();
    // Replaces the handles between the two reports: "NoCurrency" fails before its handle is
    // replaced, "BetweenVideos" after. Neither may lead to a retry.
    tapjoy().InitTapjoy();
    offerwall.requestFailure.Raise(replaced, "no fill");
    // Counted after the second InitTapjoy, because that run requests content itself.
    const std::size_t noCurrency = offerwall.Count("request NoCurrency"), between = offerwall.Count("request BetweenVideos");
    engine.Advance(1.1);
    EXPECT_EQ(offerwall.Count("request NoCurrency"), noCurrency) << "the held handle was replaced too by the second run";
    EXPECT_EQ(offerwall.Count("request BetweenVideos"), between);
    // The wait grows per placement name, across handles: the second failure waits 2 seconds.
    held = tapjoy().placementNoCurrency.Handle();
    offerwall.requestFailure.Raise(held, "no fill");
    offerwall.requestFailure.Raise(held, "no fill");  // a second report schedules no second retry
    // Still inside the 2-second wait; the 0.6 seconds below bring it to 2.1.
    engine.Advance(1.5);
    EXPECT_EQ(offerwall.Count("request NoCurrency"), noCurrency);
    engine.Advance(0.6);
    EXPECT_EQ(offerwall.Count("request NoCurrency"), noCurrency + 1);
    // The delay went from 2 to 4. Had the repeated report counted as a failure of its own, it
    // would be 8.
    EXPECT_EQ(tapjoy().ContentRetryDelay("NoCurrency"), 4);
    offerwall.ContentArrives("NoCurrency");
    EXPECT_EQ(tapjoy().ContentRetryDelay("NoCurrency"), 1) << "a success resets the back-off";
}

// The manager subscribes when its object is enabled and unsubscribes when it is disabled, exactly
// once each time; a second subscription would handle an event twice.
TEST_F(TapJoyTest, EventsReachTheManagerOnlyWhileItIsEnabled) {
    EXPECT_EQ(offerwall.connectSuccess.Count(), 1u);
    EXPECT_EQ(offerwall.contentDismiss.Count(), 1u);
    tapjoy().Object().SetActive(false);
    // The counts cannot be negative, so a sum of zero means that each of the five events has lost
    // its listener.
    EXPECT_EQ(offerwall.connectSuccess.Count() + offerwall.connectFailure.Count() + offerwall.contentReady.Count() +
                  offerwall.requestFailure.Count() + offerwall.contentDismiss.Count(),
              0u);
    // With no listener the event creates no placements, so the call list stays empty.
    offerwall.ConnectSucceeds();
    EXPECT_TRUE(offerwall.calls.empty());
    tapjoy().Object().SetActive(true);
    EXPECT_EQ(offerwall.connectSuccess.Count(), 1u);
}

}  // namespace
