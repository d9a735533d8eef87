#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class TopicsManager final : public Singleton<TopicsManager> {
public:
    void LoadTopicsList();
    void ClearScreen();
};
