#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class ImageLoader final : public Singleton<ImageLoader> {
public:
    void LoadImageFromURL(TextureImage* targetImage, const std::string& url);
    void ClearQueue();
};
