#include "app/catalogue/HomeScreenManager.h"

void HomeScreenManager::LoadAllSections() {}
void HomeScreenManager::ClearScreen() {}
