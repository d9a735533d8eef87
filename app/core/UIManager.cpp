/*
 * Changes screens and runs the panels, loader, header, navigation buttons and video container that
 * surround them. A screen change closes the panels, raises the loader, hands the name to
 * NavigationController, then repaints the buttons and the title from one table.
 * currentActiveNavButton carries the highlighted button from one change to the next, so the old
 * one can be repainted first. Scene references are tested before use, so a missing object turns
 * its step into a no-op. Chats go through a TapJoy placement when one is set, otherwise through a
 * link handed to the system.
 */
#include "app/core/UIManager.h"

#include "app/core/AppServices.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationData.h"
#include "app/core/Texts.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/TapJoyManager.h"
#include "engine/Engine.h"
#include "engine/ItemPool.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/services/VideoPlayerComponent.h"
#include "platform/system/Log.h"
#include "platform/system/System.h"

namespace {

void Show(const Ref<SceneObject>& object, bool shown) {
    if (SceneObject* o = object.Get()) o->SetActive(shown);
}

// Reads the object's own flag, not its parents': a form switched on under a hidden parent still
// counts as shown. An empty reference counts as hidden.
bool IsShown(const Ref<SceneObject>& object) {
    SceneObject* o = object.Get();
    return o && o->ActiveSelf();
}

// The first right-to-left label of an object or below it, hidden ones included.
Text* FirstRightToLeftText(SceneObject& object) {
    for (Text* text : object.GetComponentsInChildren<Text>(true))
        if (text->IsRightToLeft()) return text;
    return nullptr;
}

// How the surroundings look for one screen name. The button is a pointer to member, so the table
// can be constant while the reference itself is read from the live UIManager.
struct ScreenLook {
    const char* name;
    Ref<SceneObject> UIManager::*button;
    const char* title;
};

// "Course" shares the button of "Courses", so opening one course keeps that button highlighted
// under a different title. A name not listed here, such as "Login", gets the home button and
// title.
constexpr ScreenLook screenLooks[] = {
    {"Home", &UIManager::homeButton, Texts::homeTitle},
    {"Topics", &UIManager::topicsButton, Texts::topicsTitle},
    {"Courses", &UIManager::coursesButton, Texts::coursesTitle},
    {"Course", &UIManager::coursesButton, Texts::courseTitle},
    {"Offers", &UIManager::offersButton, Texts::offersTitle},
    {"Profile", &UIManager::profileButton, Texts::profileTitle},
};

}

void UIManager::Awake() {
    Singleton<UIManager>::Awake();
    // Gives the first GoToScreen a button to unhighlight; nothing is painted here.
    currentActiveNavButton = homeButton;
    if (SceneObject* container = youtubePlayerContainer.Get())
        youtubePlayer.Reset(container->GetComponentInChildren<VideoPlayerComponent>(true));
    if (VideoPlayerComponent* player = youtubePlayer.Get())
        player->Pause();
    else
        LogWarning("UIManager: no video player on the video container");
}

void UIManager::Start() {
    // Opens the panel only when both texts are present; a notification with a title alone stays in
    // the record unshown.
    if (clickedNotificationData && !clickedNotificationData->Title().empty() &&
        !clickedNotificationData->Body().empty())
        OpenNotificationPanel(clickedNotificationData->Title(), clickedNotificationData->Body());
}

// The loader is raised before OpenScreen, because the screen being opened starts its own loading
// and may lower the loader again; raising it afterwards would undo that. Input stays enabled, so
// the user can move on while a screen loads.
void UIManager::GoToScreen(const std::string& screenName) {
    CloseAllPanels();
    EnableLoader(false);
    // Hidden for every screen first, then shown again below for "Courses" alone.
    Show(courseSearchButton, false);
    NavigationController::Instance().OpenScreen(screenName);
    // Must run before currentActiveNavButton is replaced, or the old button would stay
    // highlighted. Choosing the same button again is harmless: it is painted plain here and
    // highlighted below.
    UnHighlightNavButton(currentActiveNavButton.Get());

    // The header and the button follow the name asked for, even when the gate refused it.
    Ref<SceneObject> chosen = homeButton;
    const char* title = Texts::homeTitle;
    for (const ScreenLook& look : screenLooks) {
        if (screenName == look.name) {
            chosen = this->*look.button;
            title = look.title;
            break;
        }
    }
    currentActiveNavButton = chosen;
    if (screenName == "Courses") Show(courseSearchButton, true);

    HighlightNavButton(currentActiveNavButton.Get());
    UpdateHeaderTitle(title);
    // Someone who cannot see the screen hears where he is now, and the keyboard starts there.
    if (SceneObject* h = header.Get())
        if (Text* heading = FirstRightToLeftText(*h))
            if (Engine* engine = h->GetScene().GetEngine()) engine->Keyboard().ScreenChanged(heading->Object());
}

// Writes to the first right-to-left label under the header, the same one GoToScreen passes to the
// keyboard, so a label of that kind placed ahead of it would take the title instead.
void UIManager::UpdateHeaderTitle(const std::string& newtitle) {
    SceneObject* h = header.Get();
    if (!h) return;
    if (Text* title = FirstRightToLeftText(*h)) title->SetText(newtitle);
}

// Colours the first image and the first right-to-left label found, hidden ones included. Other
// images and labels of the button keep their colours.
void UIManager::PaintNavButton(SceneObject* button, Color iconColor, Color textColor) {
    if (!button) return;
    if (Image* icon = button->GetComponentInChildren<Image>(true)) icon->SetColor(iconColor);
    if (Text* label = FirstRightToLeftText(*button)) label->SetColor(textColor);
}

void UIManager::HighlightNavButton(SceneObject* activeButton) {
    PaintNavButton(activeButton, highlighIconColor, highlighTextColor);
}

void UIManager::UnHighlightNavButton(SceneObject* deactivatedButton) {
    PaintNavButton(deactivatedButton, originalIconColor, originalTextColor);
}

void UIManager::CloseSearchForm() {
    if (IsShown(courseSearchForm)) Show(courseSearchForm, false);
}

void UIManager::CloseAllPanels() {
    CloseSearchForm();
    Show(chatPanel, false);
    Show(exitPanel, false);
}

// Items go back to the pool instead of being destroyed. Without a pool the list keeps its items.
void UIManager::ClearList(SceneObject& uiList) {
    if (ItemPool* pool = itemPool.Get()) pool->GiveBackChildrenOf(uiList);
}

void UIManager::ClearAllLists() {
    if (ItemPool* pool = itemPool.Get()) pool->GiveBackAll();
}

// Passing false doesn't remove an input blocker that is already up; only DisableLoader lowers it,
// together with the loader.
void UIManager::EnableLoader(bool inputDisable) {
    if (inputDisable) Show(loaderInputDisabler, true);
    Show(loaderContainer, true);
}

void UIManager::DisableLoader() {
    Show(loaderInputDisabler, false);
    Show(loaderContainer, false);
}

void UIManager::ToggleSearch() { Show(courseSearchForm, !IsShown(courseSearchForm)); }

void UIManager::OpenChatPanel() { Show(chatPanel, true); }
void UIManager::OpenExitPanel() { Show(exitPanel, true); }
void UIManager::OpenWhatsAppPanel() { Show(whatsAppPanel, true); }
void UIManager::CloseWhatsAppPanel() { Show(whatsAppPanel, false); }
void UIManager::ClosePanel(SceneObject& panel) { panel.SetActive(false); }

void UIManager::CloseButton() {
    if (ISystem* system = AppServices::Get().system) system->Quit();
}

void UIManager::OpenURL(const std::string& url) {
    ISystem* system = AppServices::Get().system;
    if (!system) {
        LogWarning("Address not opened: no system services");
        return;
    }
    // The system refuses schemes the app does not use, with a log line of its own.
    system->OpenURL(url);
}

// The container is shown before Play, so the player is not started inside a hidden one.
void UIManager::OpenYoutubeVideo(const std::string& youtubeUrl) {
    if (ISystem* system = AppServices::Get().system) system->SetOrientation(ScreenOrientation::landscapeLeft);
    Show(videoContainer, true);
    if (VideoPlayerComponent* player = youtubePlayer.Get()) player->Play(youtubeUrl);
}

// Undoes OpenYoutubeVideo and also hides the loading screen, in case the video is closed before it
// has started. The rewarded video is asked for last, once the lesson's player has stopped, and
// even when there is no player.
void UIManager::CloseYoutubeVideo() {
    if (ISystem* system = AppServices::Get().system) system->SetOrientation(ScreenOrientation::portrait);
    Show(videoContainer, false);
    Show(videoLoadingScreen, false);
    if (VideoPlayerComponent* player = youtubePlayer.Get()) {
        player->Pause();
        player->Stop();
    }
    IronSourceManager::Instance().ShowRewardedVideo();
}

// Unlike IsShown this takes the parents into account: a container that is on under a hidden parent
// is not active.
bool UIManager::IsYoutubeActive() const {
    SceneObject* container = videoContainer.Get();
    return container && container->ActiveInHierarchy();
}

// A non-empty placement name takes precedence, and the direct link is then not opened.
// OpenMessangerChat makes the same choice with its own placement.
void UIManager::OpenWhatsAppChat() {
    TapJoyManager& tapjoy = TapJoyManager::Instance();
    if (!tapjoy.placementWhatsApp.empty()) {
        tapjoy.OpenTapjoyWhatsApp();
        return;
    }
    OpenURL("whatsapp://send?phone=" + supportWhatsAppNumber + Texts::whatsAppChatTextSuffix);
}

void UIManager::OpenMessangerChat() {
    TapJoyManager& tapjoy = TapJoyManager::Instance();
    if (!tapjoy.placementMessanger.empty()) {
        tapjoy.OpenTapjoyMessanger();
        return;
    }
    OpenURL("fb-messenger://user-thread/" + supportMessengerPageId);
}

void UIManager::OpenNotificationPanel(const std::string& title, const std::string& body) {
    Show(notificationPanel, true);
    if (Text* t = notificationTitle.Get()) t->SetText(title);
    if (Text* b = notificationBody.Get()) b->SetText(body);
    // Emptied last: when Start calls this, title and body refer to the strings inside this very
    // record, and clearing it earlier would leave the panel blank. Once emptied, the same
    // notification is not opened again.
    if (clickedNotificationData) clickedNotificationData->EmptyNotificationData();
}
