#include "shell/SimulatedServices.h"

#include "app/core/AppServices.h"
#include "platform/services/SimulatedFacebookLogin.h"
#include "platform/services/SimulatedGoogleSignIn.h"
#include "platform/services/SimulatedVideoPlayer.h"
#include "platform/services/SimulatedDynamicLinks.h"
#include "platform/services/SimulatedPushMessaging.h"

namespace {

// Provider user ids go into signed tokens and the server's lookups: keep them plain.
bool PlainUserId(const std::string& id, std::string* why) {
    bool ok = !id.empty() && id.size() <= 64;
    for (char c : id) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        ok = ok && plain;
    }
    if (!ok && why) *why = "an account id of letters, digits, '-', '_' or '.' (at most 64)";
    return ok;
}

}  // namespace

SimulatedServices::SimulatedServices(const AppConfig& config, ITrace& trace)
    : facebook(std::make_unique<SimulatedFacebookLogin>(config.providerSecret)),
      google(std::make_unique<SimulatedGoogleSignIn>(config.providerSecret)),
      video(std::make_unique<SimulatedVideoPlayer>(&trace)),
      push(std::make_unique<SimulatedPushMessaging>(&trace)),
      dynamicLinks(std::make_unique<SimulatedDynamicLinks>(config.dynamicLinkDomain, &trace)) {
    facebook->SetSession(config.facebookSessionAtStart);
}

SimulatedServices::~SimulatedServices() = default;

void SimulatedServices::Attach(AppServices& services) {
    services.facebook = facebook.get();
    services.google = google.get();
    services.video = video.get();
    services.push = push.get();
    services.dynamicLinks = dynamicLinks.get();
}

void SimulatedServices::Pump() {
    facebook->DeliverCompletions();
    google->DeliverCompletions();
    push->DeliverCompletions();
    dynamicLinks->DeliverCompletions();
}

bool SimulatedServices::Busy() const {
    return facebook->HasPendingCompletions() || google->HasPendingCompletions() || push->HasPendingCompletions() ||
           dynamicLinks->HasPendingCompletions();
}

bool SimulatedServices::SetFacebookSession(bool session, std::string*) {
    facebook->SetSession(session);
    return true;
}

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
