// Ad mediation through the scene and the fake ad service.
#include <gtest/gtest.h>

#include "app/core/Texts.h"
#include "app/offers/IronSourceManager.h"
#include "tests/app/scene/AppSceneFixture.h"

namespace {

class IronSourceTest : public AppSceneFixture {
protected:
    // The key set here is the one that has to come back in the "init" call and in appKey.
    void Configure(AppServices& s) override { s.config.ironSourceAppKeyAndroid = "1a2b3c4d"; }
    void SetUp() override {
        AppSceneFixture::SetUp();
        system.toasts.clear();
    }
    IronSourceManager& ironSource() { return IronSourceManager::Instance(); }
};

// A signed-out call returns before it touches the service or sets appKey. The user id goes in
// before "init", and the first interstitial is loaded last.
TEST_F(IronSourceTest, StartRunsItsNineStepsInOrderForASignedInUserOnly) {
    ironSource().InitIronSource();
    EXPECT_TRUE(ads.calls.empty()) << "signed out: nothing starts";
    EXPECT_TRUE(ironSource().appKey.empty());

    SignIn();
    Shared().userData.Id("7");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // The fake keeps its calls over both runs, so each run is compared from its own starting
        // point.
        const std::size_t before = ads.calls.size();
        ironSource().InitIronSource();
        EXPECT_EQ(ads.CallsSince(before),
                  (std::vector<std::string>{"client_side_callbacks on", "get_advertiser_id", "validate_integration", "set_user_id 7",
                                            "init 1a2b3c4d rewarded_video interstitial offerwall", "load_interstitial"}));
        EXPECT_EQ(ironSource().appKey, "1a2b3c4d");
        EXPECT_EQ(ads.offerwallOpened.Count(), static_cast<std::size_t>(run)) << "each start subscribes once more";
    }
    // Two starts left two handlers on this event, so raising it once asks for the credits twice.
    ads.offerwallOpened.Raise();
    EXPECT_EQ(ads.Count("get_offerwall_credits"), 2u);
}

TEST_F(IronSourceTest, InterstitialShowsWhenReadyAndTheNextLoadsAfterItCloses) {
    ironSource().ShowInterstitial();
    EXPECT_EQ(ads.calls, std::vector<std::string>{"load_interstitial"}) << "not ready: loads, shows nothing";
    ads.interstitialReady.Raise();
    EXPECT_EQ(ads.Count("show_interstitial"), 0u) << "a loaded interstitial does not show itself";
    // Raising the ready event doesn't set this flag in the fake, and the flag is what
    // ShowInterstitial goes by.
    ads.interstitialLoaded = true;
    ironSource().ShowInterstitial();
    EXPECT_EQ(ads.calls.back(), "show_interstitial");
    // Closing triggers the next load, so an interstitial can be ready by the time of the next
    // request to show one.
    ads.interstitialClosed.Raise();
    EXPECT_EQ(ads.calls.back(), "load_interstitial");
    // The handlers that do nothing stay quiet.
    const std::size_t before = ads.calls.size();
    ads.interstitialLoadFailed.Raise("no fill");
    ads.interstitialShowFailed.Raise("x");
    ads.rewardedVideoRewarded.Raise("DefaultRewardedVideo");
    ads.rewardedVideoAvailabilityChanged.Raise(true);
    EXPECT_EQ(ads.calls.size(), before);
    EXPECT_TRUE(system.toasts.empty());
}

// While no video is available the request ends silently, with neither a service call nor a toast.
// Otherwise the user id is passed on before the video shows.
TEST_F(IronSourceTest, RewardedVideoOnlyWhenAvailable) {
    Shared().userData.Id("7");
    ironSource().ShowRewardedVideo();
    EXPECT_TRUE(ads.calls.empty());
    EXPECT_TRUE(system.toasts.empty());
    ads.rewardedAvailable = true;
    ironSource().ShowRewardedVideo();
    EXPECT_EQ(ads.calls, (std::vector<std::string>{"set_dynamic_user_id 7", "show_rewarded_video"}));
}

// Both conditions must hold; if either fails, the user gets one toast and the ad service isn't
// called.
TEST_F(IronSourceTest, OfferWallNeedsTheServiceAndASignedInUser) {
    struct Case {
        const char* name;
        bool available;
        bool signedIn;
        bool shown;
    };
    for (const Case& c : std::vector<Case>{{"available, signed in", true, true, true},
                                           {"signed out", true, false, false},
                                           {"not available", false, true, false}}) {
        SCOPED_TRACE(c.name);
        ads.calls.clear();
        system.toasts.clear();
        ads.offerwallAvailable = c.available;
        // Written directly, so a case can also put the user back to signed out.
        Shared().userAuthenticated.BoolVar(c.signedIn);
        Shared().userData.Id("7");
        ironSource().ShowOfferWall();
        const std::vector<std::string> shownCalls = {"set_user_id 7", "show_offerwall"};
        const std::vector<std::string> alert = {Texts::waitForDataToEarnPoints};
        EXPECT_EQ(ads.calls, c.shown ? shownCalls : std::vector<std::string>());
        EXPECT_EQ(system.toasts, c.shown ? std::vector<std::string>() : alert);
    }
}

// Three SetPaused calls make two changes, since pausing while paused raises nothing. Two managers
// forward each change, which gives four calls.
TEST_F(IronSourceTest, SubscriptionsAndPauseNotices) {
    EXPECT_EQ(ads.EventSubscriptions(), 14u);
    system.Pausing().SetPaused(true);
    system.Pausing().SetPaused(true);
    system.Pausing().SetPaused(false);
    // The app manager passes the same flag on from its own subscription: each change twice.
    EXPECT_EQ(ads.calls, (std::vector<std::string>{"application_pause true", "application_pause true", "application_pause false",
                                                   "application_pause false"}));

    SignIn();
    ironSource().InitIronSource();
    ironSource().InitIronSource();
    // Disabling removes the manager's event subscriptions, but two starts had added two
    // offerwall-opened handlers and one is taken back, so one stays. EventSubscriptions doesn't
    // count that event: it reads 0 while the handler is still there.
    ironSource().Object().SetActive(false);
    EXPECT_EQ(ads.EventSubscriptions(), 0u);
    EXPECT_EQ(ads.offerwallOpened.Count(), 1u) << "disabling takes back one offerwall-opened subscription";
    system.Pausing().SetPaused(true);
    // Two calls come from the first pause, when both managers listened, and one from this pause.
    EXPECT_EQ(ads.Count("application_pause true"), 3u) << "a disabled manager hears no pause; the app manager still does";
}

}  // namespace
