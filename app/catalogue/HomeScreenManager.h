#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class HomeScreenManager final : public Singleton<HomeScreenManager> {
public:
    void LoadAllSections();
    void ClearScreen();
};
