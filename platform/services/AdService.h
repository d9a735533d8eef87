#pragma once

// The ad mediation service as the app uses it: start-up, an interstitial, a rewarded
// video, its own offerwall, and the app's pause state. Outcomes arrive later as events
// on the frame thread, never inside the call that asked for them.

#include "platform/services/ServiceEvent.h"

#include <string>
#include <vector>

enum class AdUnit { rewardedVideo, interstitial, offerwall };

const char* AdUnitName(AdUnit unit);

class IAdService {
public:
    virtual ~IAdService() = default;

    virtual void SetClientSideCallbacks(bool on) = 0;
    virtual std::string GetAdvertiserId() = 0;
    virtual void ValidateIntegration() = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void Init(const std::string& appKey, const std::vector<AdUnit>& units) = 0;

    virtual void LoadInterstitial() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual void ShowInterstitial() = 0;

    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void SetDynamicUserId(const std::string& userId) = 0;
    virtual void ShowRewardedVideo() = 0;

    virtual bool IsOfferwallAvailable() const = 0;
    virtual void ShowOfferwall() = 0;
    virtual void GetOfferwallCredits() = 0;

    // The app was paused (true) or resumed (false).
    virtual void OnApplicationPause(bool paused) = 0;

    ServiceEvent<> offerwallOpened;

    ServiceEvent<> interstitialReady;
    ServiceEvent<const std::string&> interstitialLoadFailed;
    ServiceEvent<> interstitialShowSucceeded;
    ServiceEvent<const std::string&> interstitialShowFailed;
    ServiceEvent<> interstitialClicked;
    ServiceEvent<> interstitialOpened;
    ServiceEvent<> interstitialClosed;

    ServiceEvent<> rewardedVideoOpened;
    ServiceEvent<> rewardedVideoClosed;
    ServiceEvent<bool> rewardedVideoAvailabilityChanged;
    ServiceEvent<> rewardedVideoStarted;
    ServiceEvent<> rewardedVideoEnded;
    ServiceEvent<const std::string&> rewardedVideoRewarded;  // the placement name
    ServiceEvent<const std::string&> rewardedVideoShowFailed;
};
