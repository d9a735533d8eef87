#include "app/account/UserAuthenticationController.h"

void UserAuthenticationController::LogOut() {}
