#include "app/core/UIManager.h"

void UIManager::GoToScreen(const std::string&) {}
void UIManager::EnableLoader(bool) {}
void UIManager::DisableLoader() {}
void UIManager::ClearList(SceneObject&) {}
void UIManager::ClearAllLists() {}
void UIManager::ClosePanel(SceneObject&) {}
void UIManager::OpenExitPanel() {}
void UIManager::OpenWhatsAppPanel() {}
void UIManager::CloseWhatsAppPanel() {}
bool UIManager::IsYoutubeActive() const { return false; }
void UIManager::OpenYoutubeVideo(const std::string&) {}
void UIManager::CloseYoutubeVideo() {}
void UIManager::OpenNotificationPanel(const std::string&, const std::string&) {}
