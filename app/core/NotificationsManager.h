#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class NotificationsManager final : public Singleton<NotificationsManager> {
public:
    void ShowAlert(const std::string& alertText, const std::string& alertTitle, const std::string& alertButtonText);
    void ShowAlertPanel(const std::string& alertText, const std::string& buttonAction, const std::string& alertButtonText);
};
