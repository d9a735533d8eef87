#include "app/offers/TapJoyManager.h"

#include "app/core/AppServices.h"

// FIXME: the offerwall service and its placements are not built yet; these only record the calls.
void TapJoyManager::InitTapjoy() { AppServices::TraceServiceCall("tapjoy", "InitTapjoy"); }
void TapJoyManager::SetUserId(const std::string&) { AppServices::TraceServiceCall("tapjoy", "SetUserID"); }
void TapJoyManager::OpenTapjoyAppLaunch() { AppServices::TraceServiceCall("tapjoy", "OpenTapjoyAppLaunch"); }
void TapJoyManager::OpenTapjoyWhatsApp() { AppServices::TraceServiceCall("tapjoy", "OpenTapjoyWhatsApp"); }
void TapJoyManager::OpenTapjoyMessanger() { AppServices::TraceServiceCall("tapjoy", "OpenTapjoyMessanger"); }
void TapJoyManager::OpenTapjoyNoCurrency() { AppServices::TraceServiceCall("tapjoy", "OpenTapjoyNoCurrency"); }
void TapJoyManager::OpenTapjoyAfterLogin() { AppServices::TraceServiceCall("tapjoy", "OpenTapjoyAfterLogin"); }

Routine TapJoyManager::GetTapjoyAfterLogin() {
    co_await WaitSeconds(2);
    OpenTapjoyAfterLogin();
}
