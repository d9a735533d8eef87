#include "app/core/ClientManager.h"

std::optional<std::string> ClientManager::Session;
std::string ClientManager::apiPath;
void ClientManager::SaveSessionToken(const std::optional<std::string>& newToken) {
    if (newToken) Session = newToken;
}
std::string ClientManager::GetFirebaseToken() { return {}; }
void ClientManager::UpdateFirebaseTokenLater() {}
