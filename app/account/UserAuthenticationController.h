#pragma once
// Signs the user in with Facebook or Google: the provider's token goes to the course
// server, whose login payload yields the session token; the profile then completes the
// sign-in. Signs in again by itself when Facebook still holds a session at start, and
// signs the user out. Also asks for the user's country once per installation.

#include <cstdint>
#include <optional>
#include <string>

#include "app/account/LoginProvider.h"
#include "engine/Singleton.h"
#include "platform/http/HttpClient.h"
#include "platform/services/FacebookLogin.h"
#include "platform/services/GoogleSignIn.h"

class BooleanVariable;
class UserData;

class UserAuthenticationController final : public Singleton<UserAuthenticationController> {
public:
    UserData* userData = nullptr;
    BooleanVariable* userAuthenticated = nullptr;
    // The Google web client id; taken from the settings of the build when the scene leaves it empty.
    std::string gWebClientId;
    LoginProvider provider = LoginProvider::facebook;
    GoogleSignInConfiguration configuration;

    void Awake() override;
    void Start() override;

    // Facebook set-up and automatic sign-in.
    void InitializeFacebook();
    void OnHideApp(bool isGameShown);
    void RefreshAuthentication();
    void RefreshFacebookToken();
    void RefreshCallback(const FacebookRefreshResult& result);
    void RefreshWithFacebookToken(const std::optional<std::string>& oauthToken);

    // Interactive sign-in.
    void FacebookLogin();
    void GoogleLogin();
    void Login();
    void AuthCallback(const FacebookLoginResult& result);
    void AuthenticateWithFacebook();
    void OnSignIn();
    void OnSignInSilently();
    void OnGamesSignIn();
    void OnGoogleAuthenticationFinished(const GoogleSignInResult& task);

    // Server login and profile.
    void LoginRequest(const std::optional<std::string>& oauthToken);
    void GoogleLoginRequest(const std::optional<std::string>& oauthToken);
    void OnAuthRequestFinished(const HttpRequest* request, const HttpResponse* response);
    void GetUserData();
    void SetUserData(const HttpRequest* request, const HttpResponse* response);

    // Country, once per installation.
    void GetUserCountry();
    void OnGetCountryCompelete(const HttpRequest* request, const HttpResponse* response);

    // Sign-out and provider.
    void LogOut();
    void OnSignOut();
    void OnDisconnect();
    void SetProvider(const std::string& providerName);
    std::string GetProvider() const;

private:
    // Facebook Login was set up before this controller came alive (a scene loaded again):
    // no completion will come, so the start step goes on as if it had just arrived.
    bool facebookReadyAtAwake = false;

    enum class GoogleOperation { signIn, signInSilently, gamesSignIn };
    void RunGoogleSignIn(GoogleOperation operation);
    void SendServerLogin(const char* path, const char* tokenField, const std::optional<std::string>& oauthToken);
    void TakeNoSessionPath();
    void FailSignIn(const std::string& cause, bool loadHomeSections);
    void SetSignedIn(bool value);
    // Asks the server to end the session the app has just let go of.
    void EndSessionOnServer(const std::optional<std::string>& session);
    // The one place the login payload is decoded.
    static std::optional<std::string> DecodeLoginPayload(const std::string& payload);
};
