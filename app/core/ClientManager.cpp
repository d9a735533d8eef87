/*
 * Keeps the API path and session token in static members, and passes the device's push token from
 * the settings store to the server. UpdateFirebaseTokenLater only raises a flag; Update checks it
 * and sends the token once one is stored, and the reply ends in OnFirebaseTokenUpdated.
 */
#include "app/core/ClientManager.h"

#include "app/core/AppServices.h"
#include "app/core/NotificationsManager.h"
#include "app/core/ServerRequest.h"
#include "app/core/Texts.h"
#include "platform/json/JsonReader.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Log.h"

std::optional<std::string> ClientManager::Session;
std::string ClientManager::apiPath = "http";

void ClientManager::Awake() {
    Singleton<ClientManager>::Awake();
    apiPath = baseApiPath;
    updateFirebaseTokenLater = false;
    ISettingsStore* settings = AppServices::Get().settings;
    if (!settings) {
        LogWarning("ClientManager: no settings store; the push token cannot be kept");
        return;
    }
    // Seeds the setting only when it is missing, so a token stored by an earlier run is kept.
    if (!settings->HasKey(firebaseTokenKey)) settings->SetString(firebaseTokenKey, "");
}

void ClientManager::Update() {
    // An empty token means none has arrived yet; the flag then stays up and the check repeats at
    // the next Update.
    if (!updateFirebaseTokenLater || GetFirebaseToken().empty()) return;
    UpdateFirebaseTokenRequest();
    updateFirebaseTokenLater = false;
}

void ClientManager::setApiPath() { apiPath = baseApiPath; }

void ClientManager::SaveSessionToken(const std::optional<std::string>& newToken) {
    // An empty text is still a value and overwrites the token, which is how sign-out differs from
    // passing none.
    if (newToken) Session = newToken;
}

std::string ClientManager::GetFirebaseToken() {
    ISettingsStore* settings = AppServices::Get().settings;
    return settings ? settings->GetString(firebaseTokenKey) : std::string();
}

void ClientManager::UpdateFirebaseTokenLater() { updateFirebaseTokenLater = true; }

void ClientManager::UpdateFirebaseTokenRequest() {
    Ref<ClientManager> self(this);
    bool sent = SendServerPost("/api/auth/updateDeviceToken", Authorization::bearer, {{"did", GetFirebaseToken()}},
                               [self](const ServerReply& reply) {
                                   // The reply can arrive after this object is gone, so it is
                                   // reached through the Ref.
                                   if (ClientManager* manager = self.Get())
                                       manager->OnFirebaseTokenUpdated(*reply.request, reply.response);
                               });
    if (!sent) NotificationsManager::Instance().ShowAlert(Texts::genericFailure, Texts::warningTitle, Texts::okButton);
}

void ClientManager::OnFirebaseTokenUpdated(const HttpRequest& request, const HttpResponse* response) {
    std::optional<nlohmann::json> reply = ReadReplyObject(ServerReply{&request, response});
    if (!reply) {
        LogWarning("Device token update: the reply could not be read");
        NotificationsManager::Instance().ShowAlert(Texts::genericFailure, Texts::warningTitle, Texts::okButton);
        return;
    }
    // Compared as optionals, so a missing "message" is simply unequal and counts as a failed
    // update.
    if (ReadMemberText(*reply, "message") == std::optional<std::string>("Success"))
        LogInfo("Device Token Updated");
    else
        LogInfo("Device Failed to Update");
}
