#pragma once
// Ad mediation: starts the ad service for the signed-in user and shows its three units,
// an interstitial after sign-in, a rewarded video after each lesson video and the ad
// service's own offerwall. Rewards are the service's business: the balance the app
// shows comes only from the server. The app's pause state is passed on to the service.

#include <string>
#include <utility>
#include <vector>

#include "engine/Singleton.h"
#include "platform/services/ServiceEvent.h"

class BooleanVariable;
class IAdService;
class PauseNotices;
class UserData;

class IronSourceManager final : public Singleton<IronSourceManager> {
public:
    std::string androidAppKey;
    std::string iosAppKey;
    UserData* userData = nullptr;
    BooleanVariable* userAuthenticated = nullptr;
    std::string appKey;

    void InitIronSource();
    void SetAppKey();
    void ShowInterstitial();
    void ShowRewardedVideo();
    void ShowOfferWall();
    // The app was paused (true) or resumed (false).
    void OnApplicationPause(bool isPaused);

    void OfferwallOpenedEvent();
    void InterstitialAdClosedEvent();
    void InterstitialAdReadyEvent() {}
    void InterstitialAdLoadFailedEvent(const std::string&) {}
    void InterstitialAdShowSucceededEvent() {}
    void InterstitialAdShowFailedEvent(const std::string&) {}
    void InterstitialAdClickedEvent() {}
    void InterstitialAdOpenedEvent() {}
    void RewardedVideoAdOpenedEvent() {}
    void RewardedVideoAdClosedEvent() {}
    void RewardedVideoAvailabilityChangedEvent(bool) {}
    void RewardedVideoAdStartedEvent() {}
    void RewardedVideoAdEndedEvent() {}
    void RewardedVideoAdRewardedEvent(const std::string&) {}
    void RewardedVideoAdShowFailedEvent(const std::string&) {}

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool SignedIn() const;
    std::string UserId() const;

    IAdService* subscribedTo = nullptr;
    std::vector<ServiceSubscription> eventSubscriptions;       // the fourteen, in order
    std::vector<std::pair<IAdService*, ServiceSubscription>> offerwallOpenedSubscriptions;  // one per start
    PauseNotices* pauseSource = nullptr;
    ServiceSubscription pauseSubscription = 0;
};
