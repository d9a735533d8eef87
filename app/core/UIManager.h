#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class UIManager final : public Singleton<UIManager> {
public:
    void GoToScreen(const std::string& screenName);
    void EnableLoader(bool inputDisable);
    void DisableLoader();
    void ClearList(SceneObject& uiList);
    void ClearAllLists();
    void ClosePanel(SceneObject& panel);
    void OpenExitPanel();
    void OpenWhatsAppPanel();
    void CloseWhatsAppPanel();
    bool IsYoutubeActive() const;
    void OpenYoutubeVideo(const std::string& youtubeUrl);
    void CloseYoutubeVideo();
    void OpenNotificationPanel(const std::string& title, const std::string& body);
};
