#pragma once
// Every message to the user: short toasts, and the alert panel whose one button acts
// by a keyword.

#include <string>

#include "engine/Ref.h"
#include "engine/Singleton.h"

class SceneObject;
class Text;
class Button;

class NotificationsManager final : public Singleton<NotificationsManager> {
public:
    Ref<SceneObject> alertPanel;
    // Its click event is `clickedEvent`.
    Ref<Button> alertPanelButton;
    Ref<Text> alertPanelText;
    Ref<Text> alertPanelButtonText;

    // A short toast of alertText; the title and the button caption are not shown.
    void ShowAlert(const std::string& alertText, const std::string& alertTitle, const std::string& alertButtonText);
    void ShowAlertPanel(const std::string& alertText, const std::string& buttonAction, const std::string& alertButtonText);
    void UpdateAlertPanelButtonAction(const std::string& buttonAction);
};
