/*
 * Wires the profile screen: it fills the profile manager's fields, takes the link settings from
 * the config, then connects each button to one manager method through a small local helper.
 */
#include "app/core/AppServices.h"
#include "app/profile/ProfileManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/Bindings.h"
#include "app/scene/TapHandler.h"

void BindProfile(AppSceneObjects& o) {
    ProfileManager* profile = o.profileManager.Get();
    // Leaving here skips the taps as well as the fields, so no button is left calling a manager
    // that was never bound.
    if (!profile) return;
    profile->userData = o.userData;
    profile->userAuthenticated = o.userAuthenticated;
    profile->userName = o.userName;
    profile->userNumber = o.userNumber;
    profile->userBalance = o.userBalance;
    profile->userImage = o.userImage;
    profile->imageSpinner = o.imageSpinner;
    profile->mobileForm = o.mobileForm;
    profile->mobileInput = o.mobileInput;
    profile->mobileEditButton = o.mobileEditButton;
    profile->whatsAppInput = o.whatsAppInput;
    profile->invitationPanel = o.invitationPanel;
    profile->invitationText = o.invitationText;
    if (AppServices* services = o.services.Get()) {
        profile->dynamicLinkDomain = services->config.dynamicLinkDomain;
        profile->deepLinkHost = services->config.deepLinkHost;
    }

    // Taps reach the manager through the lookup, so they follow the live manager.
    auto bind = [](const Ref<TapHandler>& tap, void (ProfileManager::*operation)()) {
        // The method pointer is captured by value because the tap comes long after `bind` has
        // returned; it is then applied to whichever manager is the instance at that time.
        if (TapHandler* t = tap.Get()) t->onTap.AddSceneListener([operation] { (ProfileManager::Instance().*operation)(); });
    };
    bind(o.mobileEditTap, &ProfileManager::OpenMobileForm);
    bind(o.mobileSubmitTap, &ProfileManager::SubmitMobileForm);
    bind(o.whatsAppSubmitTap, &ProfileManager::SubmitWhatsAppForm);
    bind(o.myCoursesTap, &ProfileManager::OpenMyCourses);
    bind(o.inviteTap, &ProfileManager::OpenInvitationPanel);
    bind(o.copyLinkTap, &ProfileManager::CopyInvitationLink);
    bind(o.shareLinkTap, &ProfileManager::ShareInvitationLink);
}
