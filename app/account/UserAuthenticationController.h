#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class UserAuthenticationController final : public Singleton<UserAuthenticationController> {
public:
    void LogOut();
};
