#pragma once

// The offerwall service on the desktop. Connection attempts and content requests end
// as the script says (at once well or badly, or held); their events come at the next
// Pump (the shell pumps every frame), never inside the call. Shown content goes on the
// service surface; the user earns points in it through the reward callback, as the
// network's own server would. Every acting call is traced as "service_call", every
// event delivered as "service_event".

#include "platform/services/Offerwall.h"
#include "platform/services/SimulatedOutcome.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class ITrace;
class ServiceSurface;
class SimulatedRewardCallback;

class SimulatedOfferwall final : public IOfferwallService {
public:
    SimulatedOfferwall(ITrace* trace, ServiceSurface* surface, SimulatedRewardCallback* rewards);
    ~SimulatedOfferwall() override;

    bool IsConnected() const override { return connected; }
    void Connect() override;
    void SetUserID(const std::string& userId) override;
    OfferwallPlacementHandle CreatePlacement(const std::string& name) override;
    void SetDeviceToken(const std::string& token) override;
    void PushNotificationReceived(const std::map<std::string, std::string>& data) override;

    // Delivers the events queued before this call.
    void Pump();
    bool HasPendingEvents() const { return !pending.empty(); }

    // Script controls.
    void SetConnectOutcome(SimulatedOutcome outcome);
    void Disconnect();
    // name "*": every placement without an outcome of its own.
    void SetContentOutcome(const std::string& name, SimulatedOutcome outcome);
    // The user earns points in the placement shown; false with a reason when none is.
    bool Earn(std::int64_t points, std::string* why);

    const std::string& UserId() const { return userId; }
    std::string ShownPlacement() const;
    const std::string& DeviceToken() const { return deviceToken; }
    int ConnectCalls() const { return connectCalls; }

private:
    class Placement;
    friend class Placement;

    SimulatedOutcome ContentOutcome(const std::string& name) const;
    void RequestContent(const std::shared_ptr<Placement>& placement);
    void ShowContent(const std::shared_ptr<Placement>& placement);
    void EndConnect(SimulatedOutcome outcome);
    void EndRequest(const std::shared_ptr<Placement>& placement, SimulatedOutcome outcome);
    void Queue(std::string event, std::string placement, std::function<void()> raise);
    void TraceCall(const char* call, nlohmann::json fields = nlohmann::json::object());

    ITrace* trace;
    ServiceSurface* surface;
    SimulatedRewardCallback* rewards;
    bool connected = false;
    bool connectHeld = false;
    SimulatedOutcome connectOutcome = SimulatedOutcome::ok;
    std::map<std::string, SimulatedOutcome> contentOutcomes; // "*" holds the default
    std::vector<std::weak_ptr<Placement>> created;
    std::vector<std::weak_ptr<Placement>> heldRequests;
    std::weak_ptr<Placement> shown;
    std::string userId;
    std::string deviceToken;
    std::vector<std::function<void()>> pending;
    int connectCalls = 0;
};
