#pragma once
// Owns the app's three shared state objects for the scene's lifetime; the scene hands
// the same objects to every manager and list item that names them.

#include "app/core/BooleanVariable.h"
#include "app/core/NotificationData.h"
#include "app/core/UserData.h"
#include "engine/Component.h"

class SharedState final : public Component {
public:
    BooleanVariable userAuthenticated;
    UserData userData;
    NotificationData clickedNotificationData;
};
