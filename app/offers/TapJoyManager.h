#pragma once
// Offerwall placements: seven named content slots of the offerwall service, created
// and pre-loaded once the service is connected, opened at once when their content is
// ready and otherwise as soon as content of the same name arrives. Connection and
// content failures are retried without limit, with a back-off on the frame loop.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/offers/PlacementField.h"
#include "engine/Routine.h"
#include "engine/Singleton.h"
#include "platform/services/ServiceEvent.h"

class BooleanVariable;
class IOfferwallService;
class UserData;

class TapJoyManager final : public Singleton<TapJoyManager> {
public:
    static constexpr double firstRetryDelay = 1;   // seconds
    static constexpr double longestRetryDelay = 60;

    UserData* userData = nullptr;
    BooleanVariable* userAuthenticated = nullptr;
    PlacementField tapjoyPlacement;
    PlacementField placementAppLaunch;
    PlacementField placementBetweenVideos;
    PlacementField placementNoCurrency;
    PlacementField placementMessanger;
    PlacementField placementWhatsApp;
    PlacementField placementAfterLogin;
    PlacementField lazyLoadPlacement;

    void InitTapjoy();
    // Tells the service who is signed in (sign-in's own step).
    void SetUserId(const std::string& userId);
    void OpenOfferWall();
    void OpenTapjoyAppLaunch();
    void OpenTapjoyBetweenVideos();
    void OpenTapjoyNoCurrency();
    void OpenTapjoyMessanger();
    void OpenTapjoyWhatsApp();
    void ImmediateOpenTapjoyAfterLogin();
    void OpenTapjoyAfterLogin();
    Routine GetTapjoyAfterLogin();

    void HandleConnectSuccess();
    void HandleConnectFailure();
    void HandlePlacementContentReady(const OfferwallPlacementHandle& placement);
    void HandlePlacementRequestFailure(const OfferwallPlacementHandle& placement, const std::string& error);
    void HandlePlacementContentDismiss(const OfferwallPlacementHandle& placement);

    // The wait before the next retry of a connection or of a placement's content.
    double ConnectRetryDelay() const { return connectDelay; }
    double ContentRetryDelay(const std::string& placementName) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OpenPlacement(const PlacementField& field);
    void CreatePlacement(IOfferwallService& service, PlacementField& field, const char* name);
    bool IsHeld(const IOfferwallPlacement* placement) const;
    std::string UserId() const;
    Routine RetryConnect(double delay);
    Routine RetryContent(OfferwallPlacementHandle placement, double delay);

    IOfferwallService* subscribedTo = nullptr;
    std::vector<ServiceSubscription> subscriptions;
    double connectDelay = firstRetryDelay;
    bool reconnectScheduled = false;
    std::map<std::string, double> contentDelay;
    std::set<const IOfferwallPlacement*> contentRetryScheduled;
};
