#include "app/profile/ProfileManager.h"

#include "app/core/AppServices.h"

// FIXME: the profile screen is not built yet; opening it only records the call.
void ProfileManager::InitializeProfileScreen() { AppServices::TraceServiceCall("profile", "InitializeProfileScreen"); }
