#pragma once
// Holds what every server request needs: the API base path and the signed-in user's
// session token. Keeps the device's push token in the stored setting "firebase.token"
// and, when a sign-in had to go without it, sends it once it exists.

#include <optional>
#include <string>

#include "engine/Singleton.h"

struct HttpRequest;
struct HttpResponse;

class ClientManager final : public Singleton<ClientManager> {
public:
    static constexpr const char* firebaseTokenKey = "firebase.token";

    // None until the first sign-in; the empty text after sign-out. Memory only.
    static std::optional<std::string> Session;
    static std::string apiPath;
    // Address of a test server; no flow of the app switches to it.
    std::string testApiPath = "http";
    // The server's base address (scheme and host, no trailing "/").
    std::string baseApiPath = "http";
    bool updateFirebaseTokenLater = false;

    void Awake() override;
    void Update() override;

    void setApiPath();
    // None keeps the current token; the empty text clears it.
    void SaveSessionToken(const std::optional<std::string>& newToken);
    std::string GetFirebaseToken();
    void UpdateFirebaseTokenLater();
    void UpdateFirebaseTokenRequest();
    void OnFirebaseTokenUpdated(const HttpRequest& request, const HttpResponse* response);
};
