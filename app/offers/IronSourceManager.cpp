#include "app/offers/IronSourceManager.h"

#include "app/core/AppServices.h"

// FIXME: the ad service is not built yet; these only record the calls.
void IronSourceManager::InitIronSource() { AppServices::TraceServiceCall("ironsource", "InitIronSource"); }
void IronSourceManager::ShowInterstitial() { AppServices::TraceServiceCall("ironsource", "ShowInterstitial"); }
void IronSourceManager::ShowRewardedVideo() { AppServices::TraceServiceCall("ironsource", "ShowRewardedVideo"); }
