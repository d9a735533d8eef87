/*
 * Connects to the offerwall service, holds its placement handles and shows their content when it
 * is ready. An opening that has to wait is kept in lazyLoadPlacement, and the content-ready
 * handler shows it when content of the same name arrives; there is one such slot, so a later
 * waiting opening replaces an earlier one. A successful connection runs InitTapjoy, which creates
 * the placements and requests their content. Failed connections and failed content requests are
 * retried after growing waits.
 */
#include "app/offers/TapJoyManager.h"

#include <algorithm>

#include "app/core/AppServices.h"
#include "app/core/BooleanVariable.h"
#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "app/core/UserData.h"
#include "platform/services/Offerwall.h"
#include "platform/system/Log.h"

namespace {

IOfferwallService* Service() { return AppServices::Get().offerwall; }

void ShowWaitAlert() {
    NotificationsManager::Instance().ShowAlert(Texts::waitForDataToEarnPoints, Texts::warningTitle, Texts::okButton);
}

// Doubles the wait up to the longest one: a first wait of d is followed by 2d, then 4d, until the
// cap holds it.
double NextDelay(double delay) { return std::min(delay * 2, TapJoyManager::longestRetryDelay); }

}  // namespace

std::string TapJoyManager::UserId() const { return userData ? userData->Id().value_or("") : std::string(); }

// Compares handles and not names, so a replaced handle no longer counts. The pending slot is
// included: a waiting opening keeps its retries even after its own field has received a new
// handle.
bool TapJoyManager::IsHeld(const IOfferwallPlacement* placement) const {
    for (const PlacementField* field : {&tapjoyPlacement, &placementAppLaunch, &placementBetweenVideos, &placementNoCurrency,
                                        &placementMessanger, &placementWhatsApp, &placementAfterLogin, &lazyLoadPlacement})
        if (field->Holds(placement)) return true;
    return false;
}

// Gives the wait that the next content failure of this name would use. It only looks, so asking
// about an unknown name adds no entry.
double TapJoyManager::ContentRetryDelay(const std::string& placementName) const {
    auto it = contentDelay.find(placementName);
    return it == contentDelay.end() ? firstRetryDelay : it->second;
}

void TapJoyManager::OnEnable() {
    IOfferwallService* service = Service();
    // Leaves subscribedTo null, which makes OnDisable return before it indexes the empty token
    // list.
    if (!service) return;
    subscribedTo = service;
    Ref<TapJoyManager> self(this);
    // OnDisable unsubscribes by position, so the order here and the indexes there must change
    // together.
    subscriptions = {
        service->connectSuccess.Subscribe([self] {
            if (auto* m = self.Get()) m->HandleConnectSuccess();
        }),
        service->connectFailure.Subscribe([self] {
            if (auto* m = self.Get()) m->HandleConnectFailure();
        }),
        service->contentReady.Subscribe([self](const OfferwallPlacementHandle& p) {
            if (auto* m = self.Get()) m->HandlePlacementContentReady(p);
        }),
        service->requestFailure.Subscribe([self](const OfferwallPlacementHandle& p, const std::string& error) {
            if (auto* m = self.Get()) m->HandlePlacementRequestFailure(p, error);
        }),
        service->contentDismiss.Subscribe([self](const OfferwallPlacementHandle& p) {
            if (auto* m = self.Get()) m->HandlePlacementContentDismiss(p);
        }),
    };
}

void TapJoyManager::OnDisable() {
    if (!subscribedTo) return;
    subscribedTo->connectSuccess.Unsubscribe(subscriptions[0]);
    subscribedTo->connectFailure.Unsubscribe(subscriptions[1]);
    subscribedTo->contentReady.Unsubscribe(subscriptions[2]);
    subscribedTo->requestFailure.Unsubscribe(subscriptions[3]);
    subscribedTo->contentDismiss.Unsubscribe(subscriptions[4]);
    subscriptions.clear();
    subscribedTo = nullptr;
}

void TapJoyManager::CreatePlacement(IOfferwallService& service, PlacementField& field, const char* name) {
    // The field is set before content is requested, so that a failure reported from inside
    // RequestContent already finds the handle held and gets its retry.
    field = service.CreatePlacement(name);
    if (field) field->RequestContent();
}

void TapJoyManager::InitTapjoy() {
    IOfferwallService* service = Service();
    // Nothing is lost by returning while disconnected, because HandleConnectSuccess calls this
    // again.
    if (!service || !service->IsConnected()) return;
    // These two placements are created only for a signed-in user, after the id is set. Otherwise
    // their fields keep what they held, while the five below are renewed either way.
    if (userAuthenticated && userAuthenticated->BoolVar()) {
        service->SetUserID(UserId());
        CreatePlacement(*service, tapjoyPlacement, "Offerwall");
        CreatePlacement(*service, placementAfterLogin, "AfterLogin");
    }
    CreatePlacement(*service, placementAppLaunch, "AppLaunch");
    CreatePlacement(*service, placementBetweenVideos, "BetweenVideos");
    CreatePlacement(*service, placementNoCurrency, "NoCurrency");
    CreatePlacement(*service, placementMessanger, "MessangerChat");
    CreatePlacement(*service, placementWhatsApp, "WhatsAppChat");
}

void TapJoyManager::SetUserId(const std::string& userId) {
    if (IOfferwallService* service = Service()) service->SetUserID(userId);
}

void TapJoyManager::OpenPlacement(const PlacementField& field) {
    IOfferwallService* service = Service();
    if (!service) {
        LogWarning("Offerwall: no offerwall service; placement not opened");
        return;
    }
    if (service->IsConnected()) {
        const std::string id = UserId();
        if (!id.empty()) service->SetUserID(id);
        // Connected but never created: nothing to show or load, and what was pending stays.
        if (field.empty()) return;
        // Ready content is shown at once and leaves the pending slot untouched. Otherwise the
        // content is requested and the opening is remembered below.
        if (field->IsContentReady()) {
            field->ShowContent();
            return;
        }
        field->RequestContent();
    } else {
        service->Connect();
    }
    // Reached after a content request or a connection attempt, and replaces whatever opening was
    // waiting before.
    lazyLoadPlacement = field;
}

void TapJoyManager::OpenTapjoyAppLaunch() { OpenPlacement(placementAppLaunch); }
void TapJoyManager::OpenTapjoyBetweenVideos() { OpenPlacement(placementBetweenVideos); }
void TapJoyManager::OpenTapjoyNoCurrency() { OpenPlacement(placementNoCurrency); }
void TapJoyManager::OpenTapjoyMessanger() { OpenPlacement(placementMessanger); }
void TapJoyManager::OpenTapjoyWhatsApp() { OpenPlacement(placementWhatsApp); }
void TapJoyManager::ImmediateOpenTapjoyAfterLogin() { OpenPlacement(placementAfterLogin); }

void TapJoyManager::OpenOfferWall() {
    IOfferwallService* service = Service();
    if (!service) {
        LogWarning("Offerwall: no offerwall service; offerwall not opened");
        return;
    }
    if (!service->IsConnected()) {
        service->Connect();
        lazyLoadPlacement = tapjoyPlacement;
        return;
    }
    const std::string id = UserId();
    // Unlike OpenPlacement, the offerwall is not opened without a user id; the user gets the wait
    // alert instead.
    if (id.empty()) {
        ShowWaitAlert();
        return;
    }
    service->SetUserID(id);
    if (tapjoyPlacement.empty()) return;
    if (tapjoyPlacement->IsContentReady()) {
        tapjoyPlacement->ShowContent();
        return;
    }
    // The alert tells the user that nothing opens yet; the offerwall follows by itself once its
    // content is ready.
    ShowWaitAlert();
    tapjoyPlacement->RequestContent();
    lazyLoadPlacement = tapjoyPlacement;
}

void TapJoyManager::OpenTapjoyAfterLogin() { StartRoutine(GetTapjoyAfterLogin()); }

Routine TapJoyManager::GetTapjoyAfterLogin() {
    for (;;) {
        co_await WaitSeconds(2);
        // Read again after every wait, so an id that arrives meanwhile is noticed: one set after 3
        // seconds is missed by the pass at 2 and found by the pass at 4.
        const std::string id = UserId();
        LogInfo("Opening After Loggin Ad");
        LogInfo("USER ID: " + id);
        IOfferwallService* service = Service();
        if (!service) co_return;
        if (!service->IsConnected()) {
            service->Connect();
            lazyLoadPlacement = placementAfterLogin;
            co_return;
        }
        if (id.empty()) {
            LogInfo("No User ID Found");
            // The only path that repeats the loop: connected, but no id yet. Every other outcome
            // ends the routine.
            continue;
        }
        service->SetUserID(id);
        if (placementAfterLogin.empty()) co_return;
        if (placementAfterLogin->IsContentReady()) {
            placementAfterLogin->ShowContent();
            co_return;
        }
        placementAfterLogin->RequestContent();
        lazyLoadPlacement = placementAfterLogin;
        co_return;
    }
}

void TapJoyManager::HandleConnectSuccess() {
    // The next loss of connection starts again from the shortest wait.
    connectDelay = firstRetryDelay;
    InitTapjoy();
}

void TapJoyManager::HandleConnectFailure() {
    // Retried without limit, but from the frame loop and slower each time: a service that
    // fails inside Connect cannot recurse, and an offline device does not spin.
    if (reconnectScheduled) return;
    // While a retry is waiting, further failures return above, so they neither start a second
    // routine nor lengthen the wait.
    reconnectScheduled = true;
    // The current wait is taken before doubling, so the first failure waits firstRetryDelay and
    // the second in a row waits twice that, within the cap.
    const double delay = connectDelay;
    connectDelay = NextDelay(connectDelay);
    LogInfo("Offerwall: connection failed; trying again in " + std::to_string(static_cast<int>(delay)) + " s");
    StartRoutine(RetryConnect(delay));
}

Routine TapJoyManager::RetryConnect(double delay) {
    co_await WaitSecondsRealtime(delay);
    // Cleared before Connect. If Connect reports a failure at once, HandleConnectFailure must find
    // the flag down, or it would return early and the retries would stop.
    reconnectScheduled = false;
    IOfferwallService* service = Service();
    // An opening may have connected the service during the wait, so the state is tested again.
    if (service && !service->IsConnected()) service->Connect();
}

void TapJoyManager::HandlePlacementContentReady(const OfferwallPlacementHandle& placement) {
    if (!placement) return;
    contentDelay.erase(placement->GetName());
    // Names are compared because a new connection replaces the handles: an opening remembered with
    // the old "AppLaunch" handle is still shown through the new one.
    if (lazyLoadPlacement && lazyLoadPlacement->GetName() == placement->GetName()) {
        // Emptied before showing, because a dismissal requests content again; a slot still filled
        // would reopen the placement each time that content became ready.
        lazyLoadPlacement.Clear();
        placement->ShowContent();
    }
}

void TapJoyManager::HandlePlacementRequestFailure(const OfferwallPlacementHandle& placement, const std::string&) {
    // A handle a later InitTapjoy replaced is not retried: its successor loads on its own.
    if (!placement || !IsHeld(placement.get()) || contentRetryScheduled.count(placement.get())) return;
    // The wait is kept by name and so carries over to a replacement handle, whereas the set of
    // scheduled retries goes by handle.
    double& delay = contentDelay.try_emplace(placement->GetName(), firstRetryDelay).first->second;
    const double wait = delay;
    delay = NextDelay(delay);
    contentRetryScheduled.insert(placement.get());
    StartRoutine(RetryContent(placement, wait));
}

// The handle is taken by value because the routine outlives the call that started it; a reference
// could dangle during the wait.
Routine TapJoyManager::RetryContent(OfferwallPlacementHandle placement, double delay) {
    co_await WaitSecondsRealtime(delay);
    // Removed before the request, so that a failure reported inside it can schedule the next
    // retry.
    contentRetryScheduled.erase(placement.get());
    // InitTapjoy may have replaced the handle during the wait, in which case this retry is
    // dropped.
    if (IsHeld(placement.get())) placement->RequestContent();
}

void TapJoyManager::HandlePlacementContentDismiss(const OfferwallPlacementHandle& placement) {
    // Fetches the next content ahead of time. It is only loaded, not shown, unless an opening of
    // the same name is waiting.
    if (placement) placement->RequestContent();
}
