/*
 * Hands the app manager the clicked-notification object that the UI manager also holds.
 */
#include "app/messaging/AppManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/Bindings.h"

void BindMessaging(AppSceneObjects& o) {
    if (AppManager* app = o.appManager.Get()) app->clickedNotificationDate = o.clickedNotificationData;
}
