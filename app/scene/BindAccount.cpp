/*
 * Hands the shared user state and the Google client id to the sign-in controller, routes the two
 * login taps and the logout tap to it, and gives the country picker its dropdown and flags. An
 * absent button or manager only skips its own part.
 */
#include "app/scene/Bindings.h"

#include "app/account/CountryCodeHelper.h"
#include "app/account/CountryFlags.h"
#include "app/account/UserAuthenticationController.h"
#include "app/core/AppServices.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/TapHandler.h"
#include "engine/Ref.h"

void BindAccount(AppSceneObjects& o) {
    if (UserAuthenticationController* auth = o.userAuthenticationController.Get()) {
        auth->userData = o.userData;
        auth->userAuthenticated = o.userAuthenticated;
        // The id is read once, here, so the services must be wired before this runs.
        if (AppServices* services = o.services.Get()) auth->gWebClientId = services->config.googleWebClientId;

        // Taps reach the controller through the lookup, so they follow the live manager.
        if (TapHandler* tap = o.facebookLoginTap.Get())
            tap->onTap.AddSceneListener([] { UserAuthenticationController::Instance().FacebookLogin(); });
        if (TapHandler* tap = o.googleLoginTap.Get())
            tap->onTap.AddSceneListener([] { UserAuthenticationController::Instance().GoogleLogin(); });
        if (TapHandler* tap = o.logoutTap.Get())
            tap->onTap.AddSceneListener([] { UserAuthenticationController::Instance().LogOut(); });
    }
    if (CountryCodeHelper* helper = o.countryCodeHelper.Get()) {
        helper->dropDown = o.countryDropdown;
        helper->flags = CountryFlags::PickerFlags();
    }
}
