#include "app/core/NotificationsManager.h"

void NotificationsManager::ShowAlert(const std::string&, const std::string&, const std::string&) {}
void NotificationsManager::ShowAlertPanel(const std::string&, const std::string&, const std::string&) {}
