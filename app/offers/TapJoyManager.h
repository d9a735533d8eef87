#pragma once
// Offerwall placements. The placements themselves come with the offers work; for now the
// operations that sign-in, the shell and lessons call are recorded as service calls.

#include <string>

#include "engine/Routine.h"
#include "engine/Singleton.h"

class TapJoyManager final : public Singleton<TapJoyManager> {
public:
    // Names of placements the offerwall service has created; empty until then.
    std::string placementWhatsApp;
    std::string placementMessanger;
    std::string placementNoCurrency;

    void InitTapjoy();
    void SetUserId(const std::string& userId);
    void OpenTapjoyAppLaunch();
    void OpenTapjoyWhatsApp();
    void OpenTapjoyMessanger();
    void OpenTapjoyNoCurrency();
    void OpenTapjoyAfterLogin();
    Routine GetTapjoyAfterLogin();
};
