#pragma once

// An ad service for unit tests: every call is recorded in order ("init rewarded_video
// interstitial offerwall", "load_interstitial", "show_rewarded_video"); the test decides
// what is ready or available and raises the events itself.

#include "platform/services/AdService.h"

#include "platform/system/Trace.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class FakeAdService final : public IAdService {
public:
    void SetClientSideCallbacks(bool on) override { Call(std::string("client_side_callbacks ") + (on ? "on" : "off")); }
    std::string GetAdvertiserId() override
    {
        Call("get_advertiser_id");
        return "advertiser";
    }
    void ValidateIntegration() override { Call("validate_integration"); }
    void SetUserId(const std::string& userId) override { Call("set_user_id " + userId); }
    void Init(const std::string& appKey, const std::vector<AdUnit>& units) override
    {
        // The app key comes first, then the unit names in the order passed, so a test that matches
        // the whole string depends on that order. With no units the record is "init " and the key
        // alone.
        std::string call = "init " + appKey;
        for (AdUnit unit : units)
            call += std::string(" ") + AdUnitName(unit);
        Call(call);
    }
    void LoadInterstitial() override { Call("load_interstitial"); }
    bool IsInterstitialReady() const override { return interstitialLoaded; }
    void ShowInterstitial() override
    {
        Call("show_interstitial");
        // Showing uses up the loaded ad, so the test must set the flag again before a second show.
        // ShowRewardedVideo leaves its own flag as it was.
        interstitialLoaded = false;
    }
    bool IsRewardedVideoAvailable() const override { return rewardedAvailable; }
    void SetDynamicUserId(const std::string& userId) override { Call("set_dynamic_user_id " + userId); }
    void ShowRewardedVideo() override { Call("show_rewarded_video"); }
    bool IsOfferwallAvailable() const override { return offerwallAvailable; }
    void ShowOfferwall() override { Call("show_offerwall"); }
    void GetOfferwallCredits() override { Call("get_offerwall_credits"); }
    void OnApplicationPause(bool paused) override { Call(std::string("application_pause ") + (paused ? "true" : "false")); }

    std::size_t Count(const std::string& call) const { return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call)); }
    // Take n from calls.size() before a step to get what the step did. The min keeps the start
    // within the list: with 3 calls, n = 1 gives the last two and n = 5 gives none.
    std::vector<std::string> CallsSince(std::size_t n) const { return { calls.begin() + static_cast<std::ptrdiff_t>(std::min(n, calls.size())), calls.end() }; }

    // Subscriptions held on the events the manager listens to, besides offerwall-opened.
    std::size_t EventSubscriptions() const
    {
        return interstitialReady.Count() + interstitialLoadFailed.Count() + interstitialShowSucceeded.Count()
            + interstitialShowFailed.Count() + interstitialClicked.Count() + interstitialOpened.Count()
            + interstitialClosed.Count() + rewardedVideoOpened.Count() + rewardedVideoClosed.Count()
            + rewardedVideoAvailabilityChanged.Count() + rewardedVideoStarted.Count() + rewardedVideoEnded.Count()
            + rewardedVideoRewarded.Count() + rewardedVideoShowFailed.Count();
    }

    bool interstitialLoaded = false;
    bool rewardedAvailable = false;
    bool offerwallAvailable = false;
    std::vector<std::string> calls;
    // When set, every call is also a "service_call" record, in order with the app's other effects.
    ITrace* trace = nullptr;

    void Call(std::string call)
    {
        // The trace takes its copy of the text before the move below; in the other order it would
        // record a moved-from string.
        if (trace)
            trace->Record("service_call", { { "service", "ads" }, { "call", call } });
        calls.push_back(std::move(call));
    }
};
