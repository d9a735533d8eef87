#pragma once
// Everything around the screens: the header and its title, the five navigation buttons
// with the highlighted one, the loader and the input blocker, the panels, the course
// search form, and the full-screen container lesson videos play in. GoToScreen is the
// one way to change screens.

#include <string>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Singleton.h"

class SceneObject;
class Text;
class ItemPool;
class NotificationData;
class VideoPlayerComponent;

class UIManager final : public Singleton<UIManager> {
public:
    Ref<SceneObject> header;
    Ref<SceneObject> loaderContainer;
    Ref<SceneObject> loaderInputDisabler;
    Ref<SceneObject> courseSearchButton;
    Ref<SceneObject> courseSearchForm;
    Ref<SceneObject> chatPanel;
    Ref<SceneObject> exitPanel;
    Ref<SceneObject> whatsAppPanel;
    Ref<SceneObject> notificationPanel;
    Ref<Text> notificationTitle;
    Ref<Text> notificationBody;
    NotificationData* clickedNotificationData = nullptr;
    Ref<SceneObject> videoLoadingScreen;
    Ref<SceneObject> videoContainer;
    Ref<SceneObject> youtubePlayerContainer;
    Ref<SceneObject> homeButton;
    Ref<SceneObject> topicsButton;
    Ref<SceneObject> coursesButton;
    Ref<SceneObject> offersButton;
    Ref<SceneObject> profileButton;
    Color originalIconColor;
    Color originalTextColor;
    Color highlighIconColor;
    Color highlighTextColor;
    Ref<SceneObject> currentActiveNavButton;
    Ref<VideoPlayerComponent> youtubePlayer;

    // Settings of the build and the scene's item pool.
    std::string supportWhatsAppNumber;   // with its leading "+"
    std::string supportMessengerPageId;  // digits
    Ref<ItemPool> itemPool;

    void Awake() override;
    void Start() override;

    void GoToScreen(const std::string& screenName);
    void UpdateHeaderTitle(const std::string& newtitle);
    void HighlightNavButton(SceneObject* activeButton);
    void UnHighlightNavButton(SceneObject* deactivatedButton);
    void CloseSearchForm();
    void CloseAllPanels();
    void ClearList(SceneObject& uiList);
    void ClearAllLists();
    void EnableLoader(bool inputDisable);
    void DisableLoader();
    void ToggleSearch();
    void OpenChatPanel();
    void OpenExitPanel();
    void OpenWhatsAppPanel();
    void CloseWhatsAppPanel();
    void ClosePanel(SceneObject& panel);
    void CloseButton();
    void OpenURL(const std::string& url);
    void OpenYoutubeVideo(const std::string& youtubeUrl);
    void CloseYoutubeVideo();
    bool IsYoutubeActive() const;
    void OpenWhatsAppChat();
    void OpenMessangerChat();
    void OpenNotificationPanel(const std::string& title, const std::string& body);

private:
    void PaintNavButton(SceneObject* button, Color iconColor, Color textColor);
};
