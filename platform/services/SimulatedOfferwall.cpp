/*
 * Turns offerwall calls into queued events: a call traces itself, a scripted outcome decides how
 * the attempt ends, and Queue stores a closure that Pump later runs to trace and raise the event.
 * A placement handle forwards to the service through a back pointer; the service remembers handles
 * weakly, while a queued content event holds its handle strongly. Content has to be requested
 * while connected, become ready through a delivered event and then be shown, which uses the
 * readiness up.
 */
#include "platform/services/SimulatedOfferwall.h"

#include "platform/services/ServiceSurface.h"
#include "platform/services/SimulatedRewardCallback.h"
#include "platform/system/Trace.h"

#include <utility>

// Passes itself to the service with shared_from_this, so it must be owned by a shared_ptr, as
// CreatePlacement ensures; without one that call throws.
class SimulatedOfferwall::Placement final : public IOfferwallPlacement, public std::enable_shared_from_this<Placement> {
public:
    Placement(SimulatedOfferwall* owner, std::string name)
        : owner(owner)
        , name(std::move(name))
    {
    }
    const std::string& GetName() const override { return name; }
    void RequestContent() override
    {
        if (owner)
            owner->RequestContent(shared_from_this());
    }
    bool IsContentReady() const override { return ready; }
    void ShowContent() override
    {
        if (owner)
            owner->ShowContent(shared_from_this());
    }

    SimulatedOfferwall* owner; // none once the service is gone
    std::string name;
    // Set when content_ready is delivered, cleared by showing.
    bool ready = false;
};


SimulatedOfferwall::SimulatedOfferwall(ITrace* trace, ServiceSurface* surface, SimulatedRewardCallback* rewards)
    : trace(trace)
    , surface(surface)
    , rewards(rewards)
{
    // The "*" entry must always exist: ContentOutcome reads it with at(), which throws on a
    // missing key.
    contentOutcomes["*"] = SimulatedOutcome::ok;
}

SimulatedOfferwall::~SimulatedOfferwall()
{
    // The app may still hold handles; they go quiet.
    for (auto& weak : created)
        if (auto p = weak.lock())
            p->owner = nullptr;
}

void SimulatedOfferwall::TraceCall(const char* call, nlohmann::json fields)
{
    if (!trace)
        return;
    fields["service"] = "offerwall";
    fields["call"] = call;
    trace->Record("service_call", fields);
}

void SimulatedOfferwall::Queue(std::string event, std::string placement, std::function<void()> raise)
{
    pending.push_back([this, event = std::move(event), placement = std::move(placement), raise = std::move(raise)] {
        if (trace) {
            nlohmann::json fields { { "service", "offerwall" }, { "event", event } };
            if (!placement.empty())
                fields["placement"] = placement;
            trace->Record("service_event", fields);
        }
        // Raised after the trace record, so calls a handler makes in response are traced after
        // their cause.
        raise();
    });
}

void SimulatedOfferwall::Pump()
{
    // Emptying the queue first lets handlers queue events without changing the vector being
    // walked. Content requested in a connect_success handler is therefore reported one Pump later.
    auto ready = std::exchange(pending, {});
    for (auto& deliver : ready)
        deliver();
}

void SimulatedOfferwall::Connect()
{
    ++connectCalls;
    TraceCall("connect");
    if (connectOutcome == SimulatedOutcome::hold) {
        // A flag, not a count: several held Connect calls end in one event.
        connectHeld = true;
        return;
    }
    EndConnect(connectOutcome);
}

void SimulatedOfferwall::EndConnect(SimulatedOutcome outcome)
{
    if (outcome == SimulatedOutcome::ok) {
        Queue("connect_success", "", [this] {
            // Set at delivery, so a content request made between Connect and the next Pump still
            // fails with "not connected".
            connected = true;
            connectSuccess.Raise();
        });
    } else {
        Queue("connect_failure", "", [this] { connectFailure.Raise(); });
    }
}

void SimulatedOfferwall::SetConnectOutcome(SimulatedOutcome outcome)
{
    connectOutcome = outcome;
    if (connectHeld && outcome != SimulatedOutcome::hold) {
        connectHeld = false;
        EndConnect(outcome);
    }
}

void SimulatedOfferwall::Disconnect()
{
    // No event is raised, and queued events and held requests stay as they are.
    connected = false;
    TraceCall("disconnect");
}

void SimulatedOfferwall::SetUserID(const std::string& id)
{
    userId = id;
    TraceCall("set_user_id", { { "user", id } });
}

OfferwallPlacementHandle SimulatedOfferwall::CreatePlacement(const std::string& name)
{
    TraceCall("create_placement", { { "placement", name } });
    // Dropped handles are pruned here so the list does not grow with every placement ever made;
    // the destructor needs just the living ones.
    std::erase_if(created, [](const std::weak_ptr<Placement>& p) { return p.expired(); });
    auto placement = std::make_shared<Placement>(this, name);
    created.push_back(placement);
    return placement;
}

void SimulatedOfferwall::SetDeviceToken(const std::string& token)
{
    deviceToken = token;
    // The token is not written to the trace.
    TraceCall("set_device_token");
}

void SimulatedOfferwall::PushNotificationReceived(const std::map<std::string, std::string>& data)
{
    // Only the keys reach the trace, not the values.
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& [key, value] : data)
        keys.push_back(key);
    TraceCall("push_notification_received", { { "keys", keys } });
}

SimulatedOutcome SimulatedOfferwall::ContentOutcome(const std::string& name) const
{
    auto it = contentOutcomes.find(name);
    return it != contentOutcomes.end() ? it->second : contentOutcomes.at("*");
}

void SimulatedOfferwall::RequestContent(const std::shared_ptr<Placement>& placement)
{
    TraceCall("request_content", { { "placement", placement->name } });
    // Without a connection the request fails whatever the script says, even on hold.
    if (!connected) {
        EndRequest(placement, SimulatedOutcome::fail);
        return;
    }
    const SimulatedOutcome outcome = ContentOutcome(placement->name);
    if (outcome == SimulatedOutcome::hold) {
        // Held weakly: if the app drops the handle, the request ends without an event.
        heldRequests.push_back(placement);
        return;
    }
    EndRequest(placement, outcome);
}

void SimulatedOfferwall::EndRequest(const std::shared_ptr<Placement>& placement, SimulatedOutcome outcome)
{
    if (outcome == SimulatedOutcome::ok) {
        Queue("content_ready", placement->name, [this, placement] {
            // Set before the handlers run, so one of them may show the content at once.
            placement->ready = true;
            contentReady.Raise(placement);
        });
    } else {
        // The reason is fixed now; a connection change before the next Pump does not alter it.
        const std::string error = connected ? "no content for this placement" : "not connected";
        Queue("request_failure", placement->name, [this, placement, error] { requestFailure.Raise(placement, error); });
    }
}

void SimulatedOfferwall::SetContentOutcome(const std::string& name, SimulatedOutcome outcome)
{
    // "*" replaces the whole map: if "home" was set to fail, a later "*" of ok makes "home" ok
    // too.
    if (name == "*")
        contentOutcomes = { { "*", outcome } };
    else
        contentOutcomes[name] = outcome;
    if (outcome == SimulatedOutcome::hold)
        return;
    // Requests for other names stay held in their order; those whose handle is gone drop out.
    std::vector<std::weak_ptr<Placement>> still;
    for (auto& weak : heldRequests) {
        auto placement = weak.lock();
        if (!placement)
            continue;
        if (name == "*" || placement->name == name)
            EndRequest(placement, outcome);
        else
            still.push_back(weak);
    }
    heldRequests = std::move(still);
}

void SimulatedOfferwall::ShowContent(const std::shared_ptr<Placement>& placement)
{
    TraceCall("show_content", { { "placement", placement->name } });
    if (!placement->ready || !surface)
        return;
    placement->ready = false;
    // Recorded before the surface gets the content, since both Earn and the closing callback
    // consult it.
    shown = placement;
    std::weak_ptr<Placement> weak = placement;
    surface->Show({ "offerwall", placement->name }, [this, weak] {
        auto closed = weak.lock();
        if (!closed)
            return;
        // If another placement was shown meanwhile, its record must survive this one's closing.
        if (shown.lock() == closed)
            shown.reset();
        Queue("content_dismiss", closed->name, [this, closed] { contentDismiss.Raise(closed); });
    });
}

std::string SimulatedOfferwall::ShownPlacement() const
{
    auto placement = shown.lock();
    return placement ? placement->name : std::string();
}

// True means the callback was posted, not that points were credited. A missing user id is refused
// by Post, which fills in the reason.
bool SimulatedOfferwall::Earn(std::int64_t points, std::string* why)
{
    if (shown.expired()) {
        if (why)
            *why = "a placement shown (none is)";
        return false;
    }
    if (!rewards) {
        if (why)
            *why = "a reward callback (none in this build)";
        return false;
    }
    return rewards->Post("offerwall", userId, points, why);
}
