#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class ClientManager final : public Singleton<ClientManager> {
public:
    static std::optional<std::string> Session;
    static std::string apiPath;
    void SaveSessionToken(const std::optional<std::string>& newToken);
    std::string GetFirebaseToken();
    void UpdateFirebaseTokenLater();
};
