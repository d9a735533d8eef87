/*
 * Plays an ad network from scripted settings. A call is traced at once, but its outcome is queued
 * as a closure that raises the event when Pump runs it. Init has to come before loads can succeed
 * and before the video or offerwall counts as available. Showing an ad records its kind and hands
 * the surface a close handler; that kind blocks further rewarded videos, gates watching and is
 * cleared on closing.
 */
#include "platform/services/SimulatedAdService.h"

#include "platform/services/ServiceSurface.h"
#include "platform/services/SimulatedRewardCallback.h"
#include "platform/system/Trace.h"

#include <utility>

SimulatedAdService::SimulatedAdService(ITrace* trace, ServiceSurface* surface, SimulatedRewardCallback* rewards)
    : trace(trace)
    , surface(surface)
    , rewards(rewards)
{
}

void SimulatedAdService::TraceCall(const char* call, nlohmann::json fields)
{
    if (!trace)
        return;
    fields["service"] = "ads";
    fields["call"] = call;
    trace->Record("service_call", fields);
}

void SimulatedAdService::Queue(std::string event, std::function<void()> raise)
{
    // Traced on delivery, just before the handlers run, so the trace shows when the app hears of
    // an event rather than when it was caused.
    pending.push_back([this, event = std::move(event), raise = std::move(raise)] {
        if (trace)
            trace->Record("service_event", { { "service", "ads" }, { "event", event } });
        raise();
    });
}

void SimulatedAdService::Pump()
{
    // The queue is emptied before the loop because handlers may call back into the service: what
    // they queue lands in the fresh vector and waits for the next Pump, without disturbing this
    // iteration.
    auto ready = std::exchange(pending, {});
    for (auto& deliver : ready)
        deliver();
}

void SimulatedAdService::SetClientSideCallbacks(bool on) { TraceCall("set_client_side_callbacks", { { "flag", on } }); }

std::string SimulatedAdService::GetAdvertiserId()
{
    TraceCall("get_advertiser_id");
    return "00000000-0000-0000-0000-000000000000";
}

void SimulatedAdService::ValidateIntegration() { TraceCall("validate_integration"); }

void SimulatedAdService::SetUserId(const std::string& id)
{
    userId = id;
    TraceCall("set_user_id", { { "user", id } });
}

void SimulatedAdService::Init(const std::string&, const std::vector<AdUnit>& units)
{
    nlohmann::json names = nlohmann::json::array();
    for (AdUnit unit : units)
        names.push_back(AdUnitName(unit));
    TraceCall("init", { { "units", names } });
    // Only the first Init announces the video; a repeated one is traced and raises nothing. The
    // units are traced but do not limit which ads work.
    const bool wasStarted = started;
    started = true;
    if (!wasStarted && rewardedOn)
        Queue("rewarded_video_availability_changed", [this] { rewardedVideoAvailabilityChanged.Raise(true); });
}

void SimulatedAdService::LoadInterstitial()
{
    TraceCall("load_interstitial");
    if (!started) {
        Queue("interstitial_load_failed", [this] { interstitialLoadFailed.Raise("not started"); });
        return;
    }
    // A held load queues no event until SetInterstitialOutcome releases it. One flag records the
    // hold, so several held loads end in a single event.
    if (interstitialOutcome == SimulatedOutcome::hold) {
        loadHeld = true;
        return;
    }
    EndLoad(interstitialOutcome);
}

void SimulatedAdService::EndLoad(SimulatedOutcome outcome)
{
    if (outcome == SimulatedOutcome::ok) {
        // The loaded flag changes inside the closure, so IsInterstitialReady turns true at the
        // Pump that raises the event, not during the load call.
        Queue("interstitial_ready", [this] {
            interstitialLoaded = true;
            interstitialReady.Raise();
        });
    } else {
        Queue("interstitial_load_failed", [this] { interstitialLoadFailed.Raise("no fill"); });
    }
}

void SimulatedAdService::SetInterstitialOutcome(SimulatedOutcome outcome)
{
    interstitialOutcome = outcome;
    if (loadHeld && outcome != SimulatedOutcome::hold) {
        loadHeld = false;
        EndLoad(outcome);
    }
}

void SimulatedAdService::ShowOnSurface(const std::string& kind, std::function<void()> onClose)
{
    // Set before Show, which first closes the old content. When the offerwall replaces an
    // interstitial, the old close handler finds "AdOfferwall" instead of "Interstitial" and leaves
    // the new kind alone.
    shownKind = kind;
    if (!surface)
        return;
    surface->Show({ "ads", kind }, [this, kind, onClose = std::move(onClose)] {
        if (shownKind == kind)
            shownKind.clear();
        onClose();
    });
}

void SimulatedAdService::ShowInterstitial()
{
    TraceCall("show_interstitial");
    if (!interstitialLoaded) {
        Queue("interstitial_show_failed", [this] { interstitialShowFailed.Raise("no interstitial loaded"); });
        return;
    }
    // Showing uses up the loaded ad, so the next show needs another load.
    interstitialLoaded = false;
    ShowOnSurface("Interstitial", [this] { Queue("interstitial_closed", [this] { interstitialClosed.Raise(); }); });
    // Queued after ShowOnSurface, so the closed event of an ad being replaced is delivered before
    // this one's opened event.
    Queue("interstitial_opened", [this] { interstitialOpened.Raise(); });
    Queue("interstitial_show_succeeded", [this] { interstitialShowSucceeded.Raise(); });
}

void SimulatedAdService::SetDynamicUserId(const std::string& id)
{
    dynamicUserId = id;
    TraceCall("set_dynamic_user_id", { { "user", id } });
}

void SimulatedAdService::ShowRewardedVideo()
{
    TraceCall("show_rewarded_video");
    if (!IsRewardedVideoAvailable()) {
        Queue("rewarded_video_show_failed", [this] { rewardedVideoShowFailed.Raise("no video available"); });
        return;
    }
    watched = false;
    ShowOnSurface("RewardedVideo", [this] { Queue("rewarded_video_closed", [this] { rewardedVideoClosed.Raise(); }); });
    Queue("rewarded_video_opened", [this] { rewardedVideoOpened.Raise(); });
    Queue("rewarded_video_started", [this] { rewardedVideoStarted.Raise(); });
}

bool SimulatedAdService::WatchRewardedVideo(std::string* why)
{
    if (shownKind != "RewardedVideo") {
        if (why)
            *why = "a rewarded video shown (none is)";
        return false;
    }
    if (watched) {
        if (why)
            *why = "a rewarded video not yet watched (this one was)";
        return false;
    }
    if (!rewards) {
        if (why)
            *why = "a reward callback (none in this build)";
        return false;
    }
    // The network's server credits the user the video was shown for.
    const std::string& credited = dynamicUserId.empty() ? userId : dynamicUserId;
    // The reward is posted before anything is marked: if Post refuses, the video stays unwatched,
    // no event is queued and the script can try again. A dynamic user id, when set, takes
    // precedence over the plain one.
    if (!rewards->Post("ads", credited, rewardedVideoPoints, why))
        return false;
    watched = true;
    Queue("rewarded_video_ended", [this] { rewardedVideoEnded.Raise(); });
    Queue("rewarded_video_rewarded", [this] { rewardedVideoRewarded.Raise(rewardedPlacement); });
    return true;
}

void SimulatedAdService::SetRewardedVideoAvailable(bool on)
{
    if (on == rewardedOn)
        return;
    rewardedOn = on;
    // Before Init the setting is only stored; Init then announces the video if it is on.
    if (started)
        Queue("rewarded_video_availability_changed", [this, on] { rewardedVideoAvailabilityChanged.Raise(on); });
}

void SimulatedAdService::SetOfferwallAvailable(bool on) { offerwallOn = on; }

void SimulatedAdService::ShowOfferwall()
{
    TraceCall("show_offerwall");
    if (!IsOfferwallAvailable())
        return;
    // The empty handler means closing the offerwall raises no event, though ShowOnSurface still
    // clears the shown kind.
    ShowOnSurface("AdOfferwall", [] {});
    Queue("offerwall_opened", [this] { offerwallOpened.Raise(); });
}

void SimulatedAdService::GetOfferwallCredits() { TraceCall("get_offerwall_credits"); }

void SimulatedAdService::OnApplicationPause(bool value)
{
    paused = value;
    TraceCall("application_pause", { { "flag", value } });
}
