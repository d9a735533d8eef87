#pragma once
// The simulated outside services of the desktop build, as the shell holds them: made
// from the settings, handed to the app through AppServices, pumped every frame, and
// steered by script commands (a Facebook session, how the next log-in ends).

#include <memory>
#include <string>

#include "app/core/AppConfig.h"

class AppServices;
class ITrace;
class ISettingsStore;

class SimulatedServices {
public:
    SimulatedServices(const AppConfig& config, ISettingsStore& settings, ITrace& trace);
    ~SimulatedServices();

    // Puts the services into the app's service set.
    void Attach(AppServices& services);
    // Delivers the services' pending results on the frame thread.
    void Pump();

    bool SetFacebookSession(bool session, std::string* why);
    bool SetFacebookLoginOutcome(const std::string& outcome, std::string* why);
    bool SetGoogleLoginOutcome(const std::string& outcome, std::string* why);

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
