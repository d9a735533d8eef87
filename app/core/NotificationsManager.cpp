/*
 * Delivers messages in two ways: a toast through the system services, or a scene panel whose
 * button carries an action keyword. ShowAlertPanel binds the keyword to the button, and the click
 * brings it back to UpdateAlertPanelButtonAction, which changes screen or closes the panel.
 */
#include "app/core/NotificationsManager.h"

#include "app/core/AppServices.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/widgets/Button.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "platform/system/Log.h"
#include "platform/system/System.h"

void NotificationsManager::ShowAlert(const std::string& alertText, const std::string&, const std::string&) {
    // The system's toast is traced by the system itself.
    if (ISystem* system = AppServices::Get().system)
        system->ShowToast(alertText);
    else
        LogWarning("Toast not shown (no system services): " + alertText);
}

void NotificationsManager::ShowAlertPanel(const std::string& alertText, const std::string& buttonAction,
                                          const std::string& alertButtonText) {
    // Each scene reference is checked on its own, so a panel lacking one part still shows the
    // others.
    if (Text* text = alertPanelText.Get()) text->SetText(alertText);
    if (Text* caption = alertPanelButtonText.Get()) caption->SetText(alertButtonText);
    if (Button* button = alertPanelButton.Get()) {
        // Only the listeners of earlier calls go; those bound in the scene stay.
        button->clickedEvent.RemoveAllListeners();
        // The keyword is captured by value because the click comes after this call has returned.
        // The manager is looked up at click time, so a click that outlives it does nothing.
        button->clickedEvent.AddListener([buttonAction] {
            if (NotificationsManager* manager = NotificationsManager::LiveInstance())
                manager->UpdateAlertPanelButtonAction(buttonAction);
        });
    }
    if (SceneObject* panel = alertPanel.Get()) panel->SetActive(true);
}

void NotificationsManager::UpdateAlertPanelButtonAction(const std::string& buttonAction) {
    // "gotopoints" leads to the Offers screen; every other keyword, an empty one included, just
    // closes the panel.
    if (buttonAction == Texts::goToPointsAction) {
        UIManager::Instance().GoToScreen("Offers");
        return;
    }
    if (SceneObject* panel = alertPanel.Get()) UIManager::Instance().ClosePanel(*panel);
}
