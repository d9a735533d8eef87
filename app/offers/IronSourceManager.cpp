/*
 * Connects the app to the ad service: enabling subscribes the ad events and the pause notice, and
 * InitIronSource then identifies the signed-in user and starts the ad units. The Show methods
 * display an ad only if the service reports one ready or available. A closed interstitial triggers
 * the load of the next, and an opened offerwall triggers a credits request. The service and the
 * pause source used for subscribing are remembered, so that disabling unsubscribes from the same
 * objects.
 */
#include "app/offers/IronSourceManager.h"

#include "app/core/AppServices.h"
#include "app/core/BooleanVariable.h"
#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "app/core/UserData.h"
#include "engine/Ref.h"
#include "platform/services/AdService.h"
#include "platform/system/Log.h"
#include "platform/system/System.h"

namespace {

IAdService* Service() { return AppServices::Get().ads; }

}  // namespace

bool IronSourceManager::SignedIn() const { return userAuthenticated && userAuthenticated->BoolVar(); }

// Missing user data and a missing id both give the empty string, so callers need no separate null
// test.
std::string IronSourceManager::UserId() const { return userData ? userData->Id().value_or("") : std::string(); }

void IronSourceManager::OnEnable() {
    Ref<IronSourceManager> self(this);
    // Each handler is called through the reference: a removed manager hears nothing.
    auto bind = [self](auto method) {
        // The generic arguments let one helper wrap handlers that take nothing, a bool or a
        // string.
        return [self, method](auto&&... args) {
            if (auto* m = self.Get()) (m->*method)(args...);
        };
    };
    if (IAdService* ads = Service()) {
        // Tokens mean something only to the service that issued them, so OnDisable uses this
        // pointer instead of asking Service() again.
        subscribedTo = ads;
        // OnDisable finds each token by its position here. An event added, removed or moved needs
        // the same change there, including the count it tests.
        eventSubscriptions = {
            ads->interstitialReady.Subscribe(bind(&IronSourceManager::InterstitialAdReadyEvent)),
            ads->interstitialLoadFailed.Subscribe(bind(&IronSourceManager::InterstitialAdLoadFailedEvent)),
            ads->interstitialShowSucceeded.Subscribe(bind(&IronSourceManager::InterstitialAdShowSucceededEvent)),
            ads->interstitialShowFailed.Subscribe(bind(&IronSourceManager::InterstitialAdShowFailedEvent)),
            ads->interstitialClicked.Subscribe(bind(&IronSourceManager::InterstitialAdClickedEvent)),
            ads->interstitialOpened.Subscribe(bind(&IronSourceManager::InterstitialAdOpenedEvent)),
            ads->interstitialClosed.Subscribe(bind(&IronSourceManager::InterstitialAdClosedEvent)),
            ads->rewardedVideoOpened.Subscribe(bind(&IronSourceManager::RewardedVideoAdOpenedEvent)),
            ads->rewardedVideoClosed.Subscribe(bind(&IronSourceManager::RewardedVideoAdClosedEvent)),
            ads->rewardedVideoAvailabilityChanged.Subscribe(bind(&IronSourceManager::RewardedVideoAvailabilityChangedEvent)),
            ads->rewardedVideoStarted.Subscribe(bind(&IronSourceManager::RewardedVideoAdStartedEvent)),
            ads->rewardedVideoEnded.Subscribe(bind(&IronSourceManager::RewardedVideoAdEndedEvent)),
            ads->rewardedVideoRewarded.Subscribe(bind(&IronSourceManager::RewardedVideoAdRewardedEvent)),
            ads->rewardedVideoShowFailed.Subscribe(bind(&IronSourceManager::RewardedVideoAdShowFailedEvent)),
        };
    }
    if (ISystem* system = AppServices::Get().system) {
        pauseSource = &system->Pausing();
        pauseSubscription = pauseSource->Subscribe(bind(&IronSourceManager::OnApplicationPause));
    }
}

void IronSourceManager::OnDisable() {
    if (IAdService* ads = subscribedTo) {
        const std::vector<ServiceSubscription>& s = eventSubscriptions;
        // Guards the fixed indexes below: s[13] is valid only when the full list was stored. With
        // any other size no event is unsubscribed.
        if (s.size() == 14) {
            ads->interstitialReady.Unsubscribe(s[0]);
            ads->interstitialLoadFailed.Unsubscribe(s[1]);
            ads->interstitialShowSucceeded.Unsubscribe(s[2]);
            ads->interstitialShowFailed.Unsubscribe(s[3]);
            ads->interstitialClicked.Unsubscribe(s[4]);
            ads->interstitialOpened.Unsubscribe(s[5]);
            ads->interstitialClosed.Unsubscribe(s[6]);
            ads->rewardedVideoOpened.Unsubscribe(s[7]);
            ads->rewardedVideoClosed.Unsubscribe(s[8]);
            ads->rewardedVideoAvailabilityChanged.Unsubscribe(s[9]);
            ads->rewardedVideoStarted.Unsubscribe(s[10]);
            ads->rewardedVideoEnded.Unsubscribe(s[11]);
            ads->rewardedVideoRewarded.Unsubscribe(s[12]);
            ads->rewardedVideoShowFailed.Unsubscribe(s[13]);
        }
        eventSubscriptions.clear();
    }
    subscribedTo = nullptr;
    // Disabling takes back one offerwall-opened subscription, however many starts added.
    if (!offerwallOpenedSubscriptions.empty()) {
        auto [ads, token] = offerwallOpenedSubscriptions.back();
        ads->offerwallOpened.Unsubscribe(token);
        offerwallOpenedSubscriptions.pop_back();
    }
    // A set source also means that pauseSubscription holds a real token. Clearing it afterwards
    // makes a second disable skip this step.
    if (pauseSource) pauseSource->Unsubscribe(pauseSubscription);
    pauseSource = nullptr;
}

void IronSourceManager::SetAppKey() { appKey = androidAppKey; }

void IronSourceManager::InitIronSource() {
    // A call before sign-in has no effect and is not remembered, so the caller has to call again
    // once the user is signed in.
    if (!SignedIn()) return;
    SetAppKey();
    IAdService* ads = Service();
    if (!ads) {
        LogWarning("Ads: no ad service; not started");
        return;
    }
    ads->SetClientSideCallbacks(true);
    (void)ads->GetAdvertiserId();
    ads->ValidateIntegration();
    // The user id and the callback setting are handed over before Init, so they are already in
    // place when the units start.
    ads->SetUserId(UserId());
    ads->Init(appKey, {AdUnit::rewardedVideo, AdUnit::interstitial, AdUnit::offerwall});
    Ref<IronSourceManager> self(this);
    // Subscribed at the start of the ads and not in OnEnable. The token is stored with its
    // service, because the list may hold entries from several starts.
    offerwallOpenedSubscriptions.emplace_back(ads, ads->offerwallOpened.Subscribe([self] {
        if (auto* m = self.Get()) m->OfferwallOpenedEvent();
    }));
    // Requests the first interstitial. Later loads come from the closed event or from a
    // ShowInterstitial call that finds none ready.
    ads->LoadInterstitial();
}

void IronSourceManager::ShowInterstitial() {
    IAdService* ads = Service();
    if (!ads) return;
    // With none ready, this call shows nothing and only requests one. The ready handler is empty,
    // so the loaded ad waits for the next call.
    if (ads->IsInterstitialReady())
        ads->ShowInterstitial();
    else
        ads->LoadInterstitial();
}

void IronSourceManager::ShowRewardedVideo() {
    IAdService* ads = Service();
    // Unlike the interstitial, an unavailable video is not requested here; the call simply ends
    // without telling the user.
    if (!ads || !ads->IsRewardedVideoAvailable()) return;
    ads->SetDynamicUserId(UserId());
    ads->ShowRewardedVideo();
}

void IronSourceManager::ShowOfferWall() {
    IAdService* ads = Service();
    if (ads && ads->IsOfferwallAvailable() && SignedIn()) {
        // The id is sent again because the user data may have changed since InitIronSource ran.
        ads->SetUserId(UserId());
        ads->ShowOfferwall();
        return;
    }
    // Reached without a service, without an available offerwall or without a signed-in user; all
    // three cases show the same text.
    NotificationsManager::Instance().ShowAlert(Texts::waitForDataToEarnPoints, Texts::warningTitle, Texts::okButton);
}

void IronSourceManager::OnApplicationPause(bool isPaused) {
    if (IAdService* ads = Service()) ads->OnApplicationPause(isPaused);
}

void IronSourceManager::OfferwallOpenedEvent() {
    if (IAdService* ads = Service()) ads->GetOfferwallCredits();
}

void IronSourceManager::InterstitialAdClosedEvent() {
    // Loading right after closing gives the next interstitial time to arrive before
    // ShowInterstitial is called again.
    if (IAdService* ads = Service()) ads->LoadInterstitial();
}
