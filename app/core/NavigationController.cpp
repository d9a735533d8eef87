#include "app/core/NavigationController.h"

void NavigationController::OpenScreen(const std::string&) {}
