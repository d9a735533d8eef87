#pragma once
// The simulated outside services of the desktop build, as the shell holds them: made
// from the settings, handed to the app through AppServices, pumped every frame, and
// steered by script commands (a Facebook session, how the next log-in ends, which
// account it signs in as).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AppConfig.h"

class AppServices;
class IHttpClient;
class ITrace;
class ServiceSurface;
class SimulatedAdService;
class SimulatedOfferwall;
class SimulatedRewardCallback;
class SimulatedFacebookLogin;
class SimulatedGoogleSignIn;
class SimulatedVideoPlayer;
class SimulatedPushMessaging;
class SimulatedDynamicLinks;
struct PushMessage;

class SimulatedServices {
public:
    // http carries the reward callbacks to the course server.
    SimulatedServices(const AppConfig& config, ITrace& trace, IHttpClient* http = nullptr);
    ~SimulatedServices();

    // Puts the services into the app's service set.
    void Attach(AppServices& services);
    // Delivers the services' finished work on the frame thread.
    void Pump();
    // Whether some finished work waits for the next pump.
    bool Busy() const;

    bool SetFacebookSession(bool session, std::string* why);
    bool SetFacebookLoginOutcome(const std::string& outcome, std::string* why);
    bool SetFacebookAccount(const std::string& userId, std::string* why);
    bool SetGoogleLoginOutcome(const std::string& outcome, std::string* why);
    bool SetGoogleAccount(const std::string& userId, std::string* why);

    // Push messaging and dynamic links: what arrives on the simulated phone.
    void ReceivePushToken(std::string token);
    void ReceivePushMessage(PushMessage message);
    void ReceiveDeepLink(std::optional<std::string> url);
    bool OpenLink(const std::string& link, std::string* why);

    SimulatedFacebookLogin& Facebook() { return *facebook; }
    SimulatedGoogleSignIn& Google() { return *google; }

    // The offerwall, the ads and the app's pause state, steered by script commands:
    //   offerwall connect ok|fail|hold, offerwall disconnect,
    //   offerwall content NAME|* ready|fail|hold, offerwall earn POINTS,
    //   ads interstitial ready|fail|hold, ads rewarded on|off, ads offerwall on|off, ads watch.
    bool OfferwallCommand(const std::vector<std::string>& words, std::string* why);
    bool AdsCommand(const std::vector<std::string>& words, std::string* why);
    SimulatedOfferwall& Offerwall() { return *offerwall; }
    SimulatedAdService& Ads() { return *ads; }
    ServiceSurface& Surface() { return *surface; }

private:
    std::unique_ptr<SimulatedFacebookLogin> facebook;
    std::unique_ptr<SimulatedGoogleSignIn> google;
    std::unique_ptr<SimulatedVideoPlayer> video;
    std::unique_ptr<SimulatedPushMessaging> push;
    std::unique_ptr<SimulatedDynamicLinks> dynamicLinks;
    std::unique_ptr<ServiceSurface> surface;
    std::unique_ptr<SimulatedRewardCallback> rewards;
    std::unique_ptr<SimulatedOfferwall> offerwall;
    std::unique_ptr<SimulatedAdService> ads;
};
