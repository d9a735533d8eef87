#pragma once

// The ad mediation service on the desktop. Interstitial loads end as the script says;
// the rewarded video and the offerwall are available or not as it says. Events come at
// the next Pump, never inside the call. Shown ads go on the service surface; a rewarded
// video watched to its end credits the user through the reward callback. Every acting
// call is traced as "service_call" (never the app key), every event as "service_event".

#include "platform/services/AdService.h"
#include "platform/services/SimulatedOutcome.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class ITrace;
class ServiceSurface;
class SimulatedRewardCallback;

class SimulatedAdService final : public IAdService {
public:
    static constexpr std::int64_t rewardedVideoPoints = 10;
    static constexpr const char* rewardedPlacement = "DefaultRewardedVideo";

    SimulatedAdService(ITrace* trace, ServiceSurface* surface, SimulatedRewardCallback* rewards);

    void SetClientSideCallbacks(bool on) override;
    std::string GetAdvertiserId() override;
    void ValidateIntegration() override;
    void SetUserId(const std::string& userId) override;
    void Init(const std::string& appKey, const std::vector<AdUnit>& units) override;
    void LoadInterstitial() override;
    bool IsInterstitialReady() const override { return interstitialLoaded; }
    void ShowInterstitial() override;
    bool IsRewardedVideoAvailable() const override { return started && rewardedOn && shownKind.empty(); }
    void SetDynamicUserId(const std::string& userId) override;
    void ShowRewardedVideo() override;
    bool IsOfferwallAvailable() const override { return started && offerwallOn; }
    void ShowOfferwall() override;
    void GetOfferwallCredits() override;
    void OnApplicationPause(bool paused) override;

    void Pump();
    bool HasPendingEvents() const { return !pending.empty(); }

    // Script controls.
    void SetInterstitialOutcome(SimulatedOutcome outcome);
    void SetRewardedVideoAvailable(bool on);
    void SetOfferwallAvailable(bool on);
    // Watches the shown rewarded video to its end; false with a reason when none is shown.
    bool WatchRewardedVideo(std::string* why);

    bool IsPaused() const { return paused; }
    bool IsStarted() const { return started; }
    const std::string& ShownKind() const { return shownKind; }

private:
    void EndLoad(SimulatedOutcome outcome);
    void ShowOnSurface(const std::string& kind, std::function<void()> onClose);
    void Queue(std::string event, std::function<void()> raise);
    void TraceCall(const char* call, nlohmann::json fields = nlohmann::json::object());

    ITrace* trace;
    ServiceSurface* surface;
    SimulatedRewardCallback* rewards;
    bool started = false;
    bool paused = false;
    bool interstitialLoaded = false;
    bool loadHeld = false;
    bool rewardedOn = true;
    bool offerwallOn = true;
    bool watched = false;
    SimulatedOutcome interstitialOutcome = SimulatedOutcome::ok;
    std::string userId;
    std::string dynamicUserId;
    std::string shownKind; // "Interstitial", "RewardedVideo", "AdOfferwall" or empty
    std::vector<std::function<void()>> pending;
};
