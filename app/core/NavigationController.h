#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class NavigationController final : public Singleton<NavigationController> {
public:
    void OpenScreen(const std::string& screenName);
    const std::string& CurrentScreenName() const { return currentScreenName; }
    std::string currentScreenName = "Login";
};
