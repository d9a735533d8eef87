/*
 * Wires the offers screen and its two offer walls: both wall managers share the screen's user
 * data, and each wall has a tap of its own that opens it. Each part is checked separately, so a
 * missing manager or button leaves the others bound.
 */
#include "app/core/AppServices.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/OffersScreenManager.h"
#include "app/offers/TapJoyManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/Bindings.h"
#include "app/scene/TapHandler.h"

void BindOffers(AppSceneObjects& o) {
    if (OffersScreenManager* offers = o.offersScreenManager.Get()) {
        offers->userData = o.userData;
        offers->userPoints = o.offersPoints;
    }
    if (TapJoyManager* tapjoy = o.tapJoyManager.Get()) {
        tapjoy->userData = o.userData;
        tapjoy->userAuthenticated = o.userAuthenticated;
    }
    if (IronSourceManager* ironSource = o.ironSourceManager.Get()) {
        ironSource->userData = o.userData;
        ironSource->userAuthenticated = o.userAuthenticated;
        // Without the services both app keys keep the values the manager started with.
        if (AppServices* services = o.services.Get()) {
            ironSource->androidAppKey = services->config.ironSourceAppKeyAndroid;
            ironSource->iosAppKey = services->config.ironSourceAppKeyIos;
        }
    }
    // Taps reach the managers through the lookup, so they follow the live manager.
    if (TapHandler* tap = o.offerwallTap.Get()) tap->onTap.AddSceneListener([] { TapJoyManager::Instance().OpenOfferWall(); });
    // This tap opens the ironSource wall; `offerwallTap` above opens the Tapjoy one.
    if (TapHandler* tap = o.adOfferwallTap.Get())
        tap->onTap.AddSceneListener([] { IronSourceManager::Instance().ShowOfferWall(); });
}
