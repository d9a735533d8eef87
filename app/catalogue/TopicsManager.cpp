#include "app/catalogue/TopicsManager.h"

void TopicsManager::LoadTopicsList() {}
void TopicsManager::ClearScreen() {}
