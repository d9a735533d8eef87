/*
 * Owns the simulated outside services and connects them to the app and to script commands. The
 * constructor builds them from the config, Attach lends them to the app, and regular calls to Pump
 * deliver what they have finished, while Busy tells whether anything is still due. The setters and
 * the two word-list commands check their text first and then change how a service will answer; a
 * word they do not accept returns false and, if why is given, the accepted forms.
 */
#include "shell/SimulatedServices.h"

#include "app/core/AppServices.h"
#include "platform/services/SimulatedFacebookLogin.h"
#include "platform/services/SimulatedGoogleSignIn.h"
#include "platform/services/SimulatedVideoPlayer.h"
#include "platform/services/SimulatedDynamicLinks.h"
#include "platform/services/SimulatedPushMessaging.h"
#include "platform/services/ServiceSurface.h"
#include "platform/services/SimulatedAdService.h"
#include "platform/services/SimulatedOfferwall.h"
#include "platform/services/SimulatedRewardCallback.h"

#include <charconv>

namespace {

// Provider user ids go into signed tokens and the server's lookups: keep them plain.
bool PlainUserId(const std::string& id, std::string* why) {
    // An empty id or one of 65 characters fails, and so does "ann@home" for its '@'. The ranges
    // are written out, so the locale has no say and accented letters are refused.
    bool ok = !id.empty() && id.size() <= 64;
    for (char c : id) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        ok = ok && plain;
    }
    if (!ok && why) *why = "an account id of letters, digits, '-', '_' or '.' (at most 64)";
    return ok;
}

}  // namespace

// Members are built in the order the header declares them, whatever the order written here:
// surface and rewards must stay declared before offerwall and ads, which receive their raw
// pointers. Destruction runs in reverse, so those two users go first.
SimulatedServices::SimulatedServices(const AppConfig& config, ITrace& trace, IHttpClient* http)
    : facebook(std::make_unique<SimulatedFacebookLogin>(config.providerSecret)),
      google(std::make_unique<SimulatedGoogleSignIn>(config.providerSecret)),
      video(std::make_unique<SimulatedVideoPlayer>(&trace)),
      push(std::make_unique<SimulatedPushMessaging>(&trace)),
      dynamicLinks(std::make_unique<SimulatedDynamicLinks>(config.dynamicLinkDomain, &trace)),
      surface(std::make_unique<ServiceSurface>()),
      rewards(std::make_unique<SimulatedRewardCallback>(http, &trace, config.baseApiPath, config.rewardSecret)),
      offerwall(std::make_unique<SimulatedOfferwall>(&trace, surface.get(), rewards.get())),
      ads(std::make_unique<SimulatedAdService>(&trace, surface.get(), rewards.get())) {
    facebook->SetSession(config.facebookSessionAtStart);
    // The service's own configuration, not the app: it connects as the app starts.
    if (config.offerwallConnectAtStart) offerwall->Connect();
}

// Defined here because the unique_ptr members need the complete service types to delete them, and
// the header just forward-declares those.
SimulatedServices::~SimulatedServices() = default;

// Lends raw pointers and keeps ownership, so this object must outlive the app's use of them. The
// reward callback is not handed over; the offerwall and the ads hold it.
void SimulatedServices::Attach(AppServices& services) {
    services.facebook = facebook.get();
    services.google = google.get();
    services.video = video.get();
    services.push = push.get();
    services.dynamicLinks = dynamicLinks.get();
    services.offerwall = offerwall.get();
    services.ads = ads.get();
    services.serviceSurface = surface.get();
}

void SimulatedServices::Pump() {
    // The offerwall first: its start-up connection was asked for before anything of the app's.
    offerwall->Pump();
    ads->Pump();
    facebook->DeliverCompletions();
    google->DeliverCompletions();
    push->DeliverCompletions();
    dynamicLinks->DeliverCompletions();
}

// Retries the app scheduled for later are not pending work: only events already due count.
bool SimulatedServices::Busy() const {
    // Keep this list in step with Pump: a service counted here but not delivered there could stay
    // busy for good, and waiting for idle would run into its timeout.
    return facebook->HasPendingCompletions() || google->HasPendingCompletions() || push->HasPendingCompletions() ||
           dynamicLinks->HasPendingCompletions() || offerwall->HasPendingEvents() || ads->HasPendingEvents();
}

bool SimulatedServices::SetFacebookSession(bool session, std::string*) {
    facebook->SetSession(session);
    return true;
}

// The match is exact, so "OK" is refused, and a refusal leaves the earlier outcome in place.
bool SimulatedServices::SetFacebookLoginOutcome(const std::string& outcome, std::string* why) {
    if (outcome == "ok")
        facebook->SetLoginOutcome(FacebookLoginOutcome::ok);
    else if (outcome == "cancel")
        facebook->SetLoginOutcome(FacebookLoginOutcome::cancel);
    else if (outcome == "error")
        facebook->SetLoginOutcome(FacebookLoginOutcome::error);
    else {
        if (why) *why = "ok, cancel or error";
        return false;
    }
    return true;
}

bool SimulatedServices::SetFacebookAccount(const std::string& userId, std::string* why) {
    // Checked before anything changes, so a refused id keeps the current account and session.
    if (!PlainUserId(userId, why)) return false;
    facebook->SetAccount(userId);
    // A session already held switches to the new account, as a log-in as that user would.
    if (facebook->IsLoggedIn()) facebook->SetSession(true);
    return true;
}

bool SimulatedServices::SetGoogleLoginOutcome(const std::string& outcome, std::string* why) {
    if (outcome == "ok")
        google->SetSignInOutcome(GoogleSignInOutcome::ok);
    else if (outcome == "cancel")
        google->SetSignInOutcome(GoogleSignInOutcome::cancel);
    else if (outcome == "fail")
        google->SetSignInOutcome(GoogleSignInOutcome::fail);
    else {
        if (why) *why = "ok, cancel or fail";
        return false;
    }
    return true;
}

// Sets the account and nothing more; unlike the Facebook setter, it renews no session.
bool SimulatedServices::SetGoogleAccount(const std::string& userId, std::string* why) {
    if (!PlainUserId(userId, why)) return false;
    google->SetAccount(userId);
    return true;
}

// Push messaging and dynamic links.

void SimulatedServices::ReceivePushToken(std::string token) { push->ReceiveToken(std::move(token)); }

void SimulatedServices::ReceivePushMessage(PushMessage message) { push->ReceiveMessage(std::move(message)); }

void SimulatedServices::ReceiveDeepLink(std::optional<std::string> url) { dynamicLinks->ReceiveDeepLink(std::move(url)); }

bool SimulatedServices::OpenLink(const std::string& link, std::string* why) { return dynamicLinks->OpenLink(link, why); }
namespace {

// Parses a word and, if it is unknown, puts the caller's own usage text in why. A word that parses
// may still not suit the command, so callers test for that themselves.
std::optional<SimulatedOutcome> Outcome(const std::string& word, std::string* why, const char* accepted) {
    auto outcome = ParseSimulatedOutcome(word);
    if (!outcome && why) *why = accepted;
    return outcome;
}

// "on" or "off"; none (with what is accepted) otherwise.
std::optional<bool> OnOff(const std::string& word, std::string* why) {
    if (word == "on") return true;
    if (word == "off") return false;
    if (why) *why = "on or off";
    return std::nullopt;
}

}  // namespace

// The first word is the verb; the command's own name is not among the words. A known verb with the
// wrong number of words matches no branch and gets the full usage at the end: {"connect"} ends
// there, while {"connect", "ready"} gets the connect usage.
bool SimulatedServices::OfferwallCommand(const std::vector<std::string>& words, std::string* why) {
    const std::string verb = words.empty() ? "" : words[0];
    if (verb == "connect" && words.size() == 2) {
        auto outcome = Outcome(words[1], why, "offerwall connect ok|fail|hold");
        // "ready" is a word for content, so it is refused here by its spelling even if it parses.
        if (!outcome || words[1] == "ready") {
            if (why) *why = "offerwall connect ok|fail|hold";
            return false;
        }
        offerwall->SetConnectOutcome(*outcome);
        return true;
    }
    if (verb == "disconnect" && words.size() == 1) {
        offerwall->Disconnect();
        return true;
    }
    if (verb == "content" && words.size() == 3) {
        auto outcome = Outcome(words[2], why, "offerwall content NAME|* ready|fail|hold");
        // The reverse of connect: "ready" is accepted and "ok" refused. The name, or "*", goes to
        // the offerwall as given.
        if (!outcome || words[2] == "ok") {
            if (why) *why = "offerwall content NAME|* ready|fail|hold";
            return false;
        }
        offerwall->SetContentOutcome(words[1], *outcome);
        return true;
    }
    if (verb == "earn" && words.size() == 2) {
        int points = 0;
        const std::string& text = words[1];
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), points);
        // The whole word must be used up: "50x" parses as 50 but stops at the x and is refused.
        // "-5" fails the lower bound, "100001" the upper one, and a number too large for int comes
        // back as an error.
        if (error != std::errc() || end != text.data() + text.size() || points < 1 || points > 100000) {
            if (why) *why = "offerwall earn POINTS with POINTS a whole number from 1 to 100000";
            return false;
        }
        // A number in range can still be turned down by the offerwall, whose answer becomes the
        // command's.
        return offerwall->Earn(points, why);
    }
    if (why) *why = "offerwall connect ok|fail|hold, offerwall disconnect, offerwall content NAME|* ready|fail|hold or offerwall earn POINTS";
    return false;
}

bool SimulatedServices::AdsCommand(const std::vector<std::string>& words, std::string* why) {
    const std::string verb = words.empty() ? "" : words[0];
    if (verb == "interstitial" && words.size() == 2) {
        auto outcome = ParseSimulatedOutcome(words[1]);
        if (!outcome || words[1] == "ok") {
            if (why) *why = "ads interstitial ready|fail|hold";
            return false;
        }
        ads->SetInterstitialOutcome(*outcome);
        return true;
    }
    if ((verb == "rewarded" || verb == "offerwall") && words.size() == 2) {
        auto on = OnOff(words[1], why);
        if (!on) {
            // Replaces OnOff's short reason with one naming the verb, so "ads rewarded maybe"
            // reports "ads rewarded on|off".
            if (why) *why = "ads " + verb + " on|off";
            return false;
        }
        if (verb == "rewarded")
            ads->SetRewardedVideoAvailable(*on);
        else
            ads->SetOfferwallAvailable(*on);
        return true;
    }
    if (verb == "watch" && words.size() == 1) return ads->WatchRewardedVideo(why);
    if (why) *why = "ads interstitial ready|fail|hold, ads rewarded on|off, ads offerwall on|off or ads watch";
    return false;
}
