#include "shell/SimulatedServices.h"

#include "app/core/AppServices.h"

// FIXME: the simulated identity providers join here once they are on main.
struct SimulatedServices::Parts {};

SimulatedServices::SimulatedServices(const AppConfig&, ISettingsStore&, ITrace&) : parts(std::make_unique<Parts>()) {}

SimulatedServices::~SimulatedServices() = default;

void SimulatedServices::Attach(AppServices&) {}

void SimulatedServices::Pump() {}

bool SimulatedServices::SetFacebookSession(bool, std::string* why) {
    if (why) *why = "this build has no simulated Facebook yet";
    return false;
}

bool SimulatedServices::SetFacebookLoginOutcome(const std::string&, std::string* why) {
    if (why) *why = "this build has no simulated Facebook yet";
    return false;
}

bool SimulatedServices::SetGoogleLoginOutcome(const std::string&, std::string* why) {
    if (why) *why = "this build has no simulated Google Sign-In yet";
    return false;
}
