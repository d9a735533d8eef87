/*
 * Drives sign-in as a chain of callbacks: a provider yields an identity token, the server login
 * exchanges it for a session token, and the profile request made with that session completes the
 * sign-in. An existing Facebook session enters the chain at start-up, and the buttons enter it
 * through Login. The provider field decides which service Login and LogOut talk to, so it must be
 * set before either runs. Failures from the server login onwards meet in FailSignIn, which takes
 * down the loader and alerts the user. Sign-out clears the local session first and then tells the
 * server.
 */
#include "app/account/UserAuthenticationController.h"

#include <cstdint>
#include <exception>

#include "app/account/CountryLookup.h"
#include "app/account/EncDec.h"
#include "app/catalogue/HomeScreenManager.h"
#include "app/core/AppServices.h"
#include "app/core/BooleanVariable.h"
#include "app/core/ClientManager.h"
#include "app/core/NotificationsManager.h"
#include "app/core/ProfileRecord.h"
#include "app/core/ServerRequest.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/core/UserData.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/TapJoyManager.h"
#include "engine/Engine.h"
#include "platform/json/JsonReader.h"
#include "platform/services/IpGeolocation.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Log.h"

namespace {

const char* const countryKey = "country";
const char* const referrerKey = "rfb";

void ShowAlert(const char* text) {
    NotificationsManager::Instance().ShowAlert(text, Texts::warningTitle, Texts::okButton);
}

// A reply or provider result that arrives after the controller's object was
// removed is dropped.
template <typename... Args, typename Method>
auto Bound(UserAuthenticationController* self, Method method) {
    // Args are named at the call to give the callback its signature, such as Bound<bool> for a
    // callback taking one bool; the method type is deduced. The lambda holds a Ref instead of the
    // raw pointer, because a provider may answer long after the call.
    return [ref = Ref<UserAuthenticationController>(self), method](Args... args) {
        if (auto* controller = ref.Get()) (controller->*method)(args...);
    };
}

}  // namespace

void UserAuthenticationController::Awake() {
    Singleton<UserAuthenticationController>::Awake();
    UIManager::Instance().EnableLoader(true);
    SetSignedIn(false);
    provider = LoginProvider::facebook;

    AppServices& services = AppServices::Get();
    // A client id already set on the object wins over the settings. This must happen before the
    // configuration below copies it.
    if (gWebClientId.empty()) gWebClientId = services.config.googleWebClientId;
    configuration = GoogleSignInConfiguration{};
    configuration.requestEmail = true;
    configuration.webClientId = gWebClientId;
    configuration.requestIdToken = true;

    // Asked before the Facebook check, so the country is looked up even when that service is
    // absent and Awake returns early.
    GetUserCountry();

    IFacebookLogin* facebook = services.facebook;
    if (!facebook) {
        LogError("Sign-in: no Facebook Login service; automatic sign-in is off");
        return;
    }
    // Remembered for Start: if set-up is already done, Init is not called again and Start
    // continues in place of its completion callback.
    facebookReadyAtAwake = facebook->IsInitialized();
    if (!facebookReadyAtAwake) {
        AppServices::TraceServiceCall("facebook", "Init");
        facebook->Init(Bound<>(this, &UserAuthenticationController::InitializeFacebook),
                       Bound<bool>(this, &UserAuthenticationController::OnHideApp));
    }
}

void UserAuthenticationController::Start() {
    // Left alone, the loader and its input blocker would stay up for good. Run once every
    // manager has come alive, as a set-up completion would.
    if (!facebookReadyAtAwake) return;
    // Cleared before continuing, so a further Start call would not run the step twice.
    facebookReadyAtAwake = false;
    InitializeFacebook();
}

void UserAuthenticationController::InitializeFacebook() {
    if (IFacebookLogin* facebook = AppServices::Get().facebook) {
        AppServices::TraceServiceCall("facebook", "ActivateApp");
        facebook->ActivateApp();
    }
    // Runs even without a Facebook service; RefreshAuthentication then takes the no-session path,
    // which removes the loader.
    RefreshAuthentication();
}

void UserAuthenticationController::OnHideApp(bool isGameShown) {
    // Game time stands still (scale 0) while the game is hidden and runs at normal speed (scale 1)
    // once it is shown again.
    GetEngine().Time().SetTimeScale(isGameShown ? 1 : 0);
}

void UserAuthenticationController::RefreshAuthentication() {
    IFacebookLogin* facebook = AppServices::Get().facebook;
    if (facebook && facebook->IsLoggedIn())
        RefreshFacebookToken();
    else
        TakeNoSessionPath();
}

void UserAuthenticationController::RefreshFacebookToken() {
    IFacebookLogin* facebook = AppServices::Get().facebook;
    if (!facebook) return;
    AppServices::TraceServiceCall("facebook", "RefreshCurrentAccessToken");
    facebook->RefreshCurrentAccessToken(
        Bound<const FacebookRefreshResult&>(this, &UserAuthenticationController::RefreshCallback));
}

void UserAuthenticationController::RefreshCallback(const FacebookRefreshResult& result) {
    // The login state is checked again because the session may have ended while the refresh was
    // under way; in that case start-up continues as if there had been none.
    IFacebookLogin* facebook = AppServices::Get().facebook;
    if (facebook && facebook->IsLoggedIn()) {
        // A refresh without a token leaves nothing to send: the login then fails as unsendable.
        if (!result.accessToken) LogWarning("Sign-in: Facebook token refresh brought no access token");
        // An empty optional is passed on deliberately: SendServerLogin rejects it and reports the
        // failure, so this path needs no error handling of its own.
        RefreshWithFacebookToken(result.accessToken ? std::optional(result.accessToken->tokenString) : std::nullopt);
    } else {
        TakeNoSessionPath();
    }
}

void UserAuthenticationController::RefreshWithFacebookToken(const std::optional<std::string>& oauthToken) {
    LoginRequest(oauthToken);
}

// The start-up outcome for a user without a Facebook session: the home screen is loaded for a
// signed-out user and no alert is shown, since nothing has failed.
void UserAuthenticationController::TakeNoSessionPath() {
    UIManager::Instance().DisableLoader();
    HomeScreenManager::Instance().LoadAllSections();
    SetSignedIn(false);
    TapJoyManager::Instance().OpenTapjoyAppLaunch();
}

void UserAuthenticationController::FacebookLogin() {
    // Set before Login, which branches on it. It also stays set afterwards, so that LogOut later
    // addresses the same service.
    provider = LoginProvider::facebook;
    Login();
}

void UserAuthenticationController::GoogleLogin() {
    provider = LoginProvider::google;
    Login();
}

void UserAuthenticationController::Login() {
    UIManager::Instance().EnableLoader(false);
    if (GetProvider() == "facebook") {
        IFacebookLogin* facebook = AppServices::Get().facebook;
        if (!facebook) {
            LogError("Sign-in: no Facebook Login service");
            return;
        }
        AppServices::TraceServiceCall("facebook", "LogInWithReadPermissions");
        facebook->LogInWithReadPermissions({"public_profile", "email"},
                                           Bound<const FacebookLoginResult&>(this, &UserAuthenticationController::AuthCallback));
    } else {
        OnSignIn();
    }
}

void UserAuthenticationController::AuthCallback(const FacebookLoginResult& result) {
    // Three outcomes are told apart here: a reported error, a login that Facebook confirms, and
    // neither of the two, which counts as a cancellation by the user.
    if (result.error) {
        LogWarning("Sign-in: Facebook log-in reported an error: " + *result.error);
        SetSignedIn(false);
        TapJoyManager::Instance().OpenTapjoyAppLaunch();
        return;
    }
    IFacebookLogin* facebook = AppServices::Get().facebook;
    if (facebook && facebook->IsLoggedIn())
        AuthenticateWithFacebook();
    else
        LogInfo("Sign-in: Facebook log-in cancelled");
}

void UserAuthenticationController::AuthenticateWithFacebook() {
    IFacebookLogin* facebook = AppServices::Get().facebook;
    // The token is read from the service's current session, not from the callback's result, and a
    // missing service is treated like a missing token.
    std::optional<FacebookAccessToken> token = facebook ? facebook->CurrentAccessToken() : std::nullopt;
    if (!token) {
        LogWarning("Sign-in: Facebook reports a login but has no access token");
        SetSignedIn(false);
        return;
    }
    LoginRequest(token->tokenString);
}

void UserAuthenticationController::OnSignIn() { RunGoogleSignIn(GoogleOperation::signIn); }
void UserAuthenticationController::OnSignInSilently() { RunGoogleSignIn(GoogleOperation::signInSilently); }
void UserAuthenticationController::OnGamesSignIn() { RunGoogleSignIn(GoogleOperation::gamesSignIn); }

void UserAuthenticationController::RunGoogleSignIn(GoogleOperation operation) {
    IGoogleSignIn* google = AppServices::Get().google;
    if (!google) {
        LogError("Sign-in: no Google Sign-In service");
        // A failed result is made up and sent through the normal completion, so the loader and the
        // alert are handled in one place.
        OnGoogleAuthenticationFinished(GoogleSignInResult{GoogleSignInStatus::failed, "no Google Sign-In service", {}});
        return;
    }
    // The installed copy gets the operation's two options; `configuration` itself stays as built.
    GoogleSignInConfiguration installed = configuration;
    // A games sign-in sets useGameSignIn and drops the ID token request; the other two operations
    // do the opposite. Working on a copy keeps one operation's options from leaking into the next.
    installed.useGameSignIn = operation == GoogleOperation::gamesSignIn;
    installed.requestIdToken = operation != GoogleOperation::gamesSignIn;
    AppServices::TraceServiceCall("google", "SetConfiguration");
    // The configuration has to be installed before the sign-in call below, which takes only the
    // callback.
    google->SetConfiguration(installed);
    auto done = Bound<const GoogleSignInResult&>(this, &UserAuthenticationController::OnGoogleAuthenticationFinished);
    if (operation == GoogleOperation::signInSilently) {
        AppServices::TraceServiceCall("google", "SignInSilently");
        google->SignInSilently(std::move(done));
    } else {
        AppServices::TraceServiceCall("google", "SignIn");
        google->SignIn(std::move(done));
    }
}

void UserAuthenticationController::OnGoogleAuthenticationFinished(const GoogleSignInResult& task) {
    // A success status alone is not enough: the user is dereferenced below, so a result without
    // one is handled as a failure too.
    if (task.status != GoogleSignInStatus::succeeded || !task.user) {
        LogWarning(task.status == GoogleSignInStatus::cancelled ? std::string("Sign-in: Google sign-in cancelled")
                                                                : "Sign-in: Google sign-in failed: " + task.error);
        FailSignIn("Google sign-in did not succeed", false);
        return;
    }
    GoogleLoginRequest(task.user->idToken);
}

void UserAuthenticationController::LoginRequest(const std::optional<std::string>& oauthToken) {
    SendServerLogin("/api/auth/fblogin", "fbtoken", oauthToken);
}

void UserAuthenticationController::GoogleLoginRequest(const std::optional<std::string>& oauthToken) {
    SendServerLogin("/api/auth/glogin", "gtoken", oauthToken);
}

// Shared by both providers, which differ only in path and token field: Facebook posts "fbtoken" to
// /api/auth/fblogin, Google posts "gtoken" to /api/auth/glogin. The remaining fields are optional
// and are added only when their value is at hand.
void UserAuthenticationController::SendServerLogin(const char* path, const char* tokenField,
                                                   const std::optional<std::string>& oauthToken) {
    // The token is the form's first field: without one the form cannot be built at all.
    if (!oauthToken) {
        FailSignIn(std::string("login request ") + path + " not built: no identity token", false);
        return;
    }
    ServerFormFields fields;
    fields.emplace_back(tokenField, oauthToken);
    if (ISettingsStore* settings = AppServices::Get().settings) {
        // The country is sent only when non-empty, so a login that overtakes the first geolocation
        // reply simply goes without "cc". The referrer is tested by key instead, so a stored empty
        // value is still sent.
        if (std::string country = settings->GetString(countryKey); !country.empty())
            fields.emplace_back("cc", std::move(country));
        if (settings->HasKey(referrerKey)) fields.emplace_back("ref", settings->GetString(referrerKey));
    }
    ClientManager& client = ClientManager::Instance();
    // A login does not wait for the push token: without one, "did" is left out and the client is
    // asked to update it later.
    if (std::string pushToken = client.GetFirebaseToken(); !pushToken.empty())
        fields.emplace_back("did", std::move(pushToken));
    else
        client.UpdateFirebaseTokenLater();

    // No authorization is attached because the session token is what this request is meant to
    // obtain.
    const bool sent = SendServerPost(path, Authorization::none, fields, [ref = Ref<UserAuthenticationController>(this)](const ServerReply& reply) {
        if (auto* controller = ref.Get()) controller->OnAuthRequestFinished(reply.request, reply.response);
    });
    if (!sent) FailSignIn(std::string("login request ") + path + " could not be sent", false);
}

// Unwraps the reply in layers: the outer JSON object holds "data", which decodes to a second JSON
// text of the form {"result": {"token": "..."}}. Each layer has its own failure cause in the log,
// while the user sees the same alert for all of them.
void UserAuthenticationController::OnAuthRequestFinished(const HttpRequest* request, const HttpResponse* response) {
    try {
        const std::optional<nlohmann::json> reply = ReadReplyObject(ServerReply{request, response});
        if (!reply) {
            FailSignIn(response ? "login reply is no JSON object" : "login request got no reply", true);
            return;
        }
        const std::optional<std::string> payload = ReadMemberText(*reply, "data");
        if (!payload) {
            FailSignIn("login reply has no \"data\"", true);
            return;
        }
        const std::optional<std::string> decoded = DecodeLoginPayload(*payload);
        if (!decoded) {
            FailSignIn("login payload does not decode", true);
            return;
        }
        const std::optional<nlohmann::json> login = ParseJsonObject(*decoded);
        // Points into the parsed login object, so it is valid only while that object lives; the
        // token is copied out as a string before the block ends.
        const nlohmann::json* result = nullptr;
        if (login) {
            if (auto it = login->find("result"); it != login->end()) result = &*it;
        }
        std::optional<std::string> token = result ? ReadMemberText(*result, "token") : std::nullopt;
        if (!token) {
            FailSignIn("login payload holds no \"result\".\"token\"", true);
            return;
        }
        // Must come before GetUserData, whose bearer request relies on the saved session token.
        ClientManager::Instance().SaveSessionToken(std::move(token));
    } catch (const std::exception& e) {
        // Catches what the JSON handling or the saving may throw, so an exception does not escape
        // into the HTTP callback. The return keeps the profile request from running without a
        // saved token.
        FailSignIn(std::string("login reply could not be read: ") + e.what(), true);
        return;
    }
    LogInfo("Sign-in: session token received");
    GetUserData();
}

void UserAuthenticationController::GetUserData() {
    const bool sent = SendServerGet("/api/profile", Authorization::bearer, [ref = Ref<UserAuthenticationController>(this)](const ServerReply& reply) {
        if (auto* controller = ref.Get()) controller->SetUserData(reply.request, reply.response);
    });
    // Nothing was sent, so no callback will come to remove the loader; it is taken down here and
    // the home sections are loaded at once.
    if (!sent) {
        LogError("Sign-in: profile request could not be sent");
        UIManager::Instance().DisableLoader();
        HomeScreenManager::Instance().LoadAllSections();
        ShowAlert(Texts::genericFailure);
    }
}

void UserAuthenticationController::SetUserData(const HttpRequest* request, const HttpResponse* response) {
    try {
        const std::optional<nlohmann::json> profile = ReadReplyObject(ServerReply{request, response});
        if (!profile) {
            FailSignIn(response ? "profile reply is no JSON object" : "profile request got no reply", true);
            return;
        }
        UserData scratch;
        // Without a userData object the profile goes into a local one, so it is still checked and
        // its id is still available below.
        UserData& user = userData ? *userData : scratch;
        // A returned value describes what is wrong with the profile. The signed-in flag is raised
        // only after this check passes.
        if (auto wrong = FillUserDataFromProfile(*profile, user)) {
            FailSignIn("profile " + *wrong, true);
            return;
        }

        SetSignedIn(true);
        TapJoyManager& tapjoy = TapJoyManager::Instance();
        IronSourceManager& ironSource = IronSourceManager::Instance();
        // Both offer services are initialised before anything else is asked of them: the user id,
        // the launch call and the routine for Tapjoy, the interstitial for ironSource.
        tapjoy.InitTapjoy();
        ironSource.InitIronSource();
        UIManager::Instance().DisableLoader();
        UIManager::Instance().GoToScreen("Home");
        // A profile without an id is passed on as an empty string.
        tapjoy.SetUserId(user.Id().value_or(""));
        tapjoy.OpenTapjoyAppLaunch();
        tapjoy.StartRoutine(tapjoy.GetTapjoyAfterLogin());
        ironSource.ShowInterstitial();
        LogInfo("Sign-in: profile loaded");
    } catch (const std::exception& e) {
        FailSignIn(std::string("profile could not be handled: ") + e.what(), true);
    }
}

void UserAuthenticationController::GetUserCountry() {
    // Without a settings store the lookup runs on each start, since there is nowhere to remember
    // the answer.
    ISettingsStore* settings = AppServices::Get().settings;
    // Nothing but a non-empty code is ever stored, so an empty text means none yet.
    if (settings && !settings->GetString(countryKey).empty()) return;
    const bool sent = SendCountryLookup("Country", [ref = Ref<UserAuthenticationController>(this)](const HttpRequest& request, const HttpResponse* response) {
        if (auto* controller = ref.Get()) controller->OnGetCountryCompelete(&request, response);
    });
    if (!sent) ShowAlert(Texts::shortFailure);
}

void UserAuthenticationController::OnGetCountryCompelete(const HttpRequest*, const HttpResponse* response) {
    const std::optional<std::string> country = IpGeolocation::ReadCountry(response);
    // Nothing is stored on failure, so the next start finds the setting still empty and asks
    // again.
    if (!country) {
        LogError(response ? "Country: geolocation reply has no \"country\"" : "Country: geolocation request got no reply");
        ShowAlert(Texts::signInFailure);
        return;
    }
    if (country->empty()) {
        LogInfo("Country: geolocation gave no country; asking again next start");
        return;
    }
    // Once "EG", for example, is stored, GetUserCountry returns early on later starts and server
    // logins carry cc=EG.
    if (ISettingsStore* settings = AppServices::Get().settings) settings->SetString(countryKey, *country);
}

void UserAuthenticationController::LogOut() {
    UIManager::Instance().EnableLoader(false);
    if (GetProvider() == "facebook") {
        if (IFacebookLogin* facebook = AppServices::Get().facebook) {
            AppServices::TraceServiceCall("facebook", "LogOut");
            facebook->LogOut();
        }
    } else {
        OnSignOut();
    }
    SetSignedIn(false);
    // Copied before the next line overwrites it with an empty token; the server can only be told
    // which session ended if the old value is kept.
    const std::optional<std::string> endedSession = ClientManager::Session;
    ClientManager::Instance().SaveSessionToken(std::string());
    EndSessionOnServer(endedSession);
    UIManager::Instance().GoToScreen("Home");
}

void UserAuthenticationController::EndSessionOnServer(const std::optional<std::string>& session) {
    // The token is already gone from the app; the server is asked to forget it too, so
    // a copy of it opens nothing. The user is signed out whatever the reply.
    if (!session || session->empty()) return;
    // Authorization::none is used because the saved session is already empty; the old token is put
    // into the header by hand instead. The callback captures nothing, so it works even if the
    // controller is gone by the time the reply arrives.
    const bool sent = SendServerPost(
        "/api/auth/logout", Authorization::none, {},
        [](const ServerReply& reply) {
            if (!reply.response || reply.response->status != 200)
                LogInfo("Sign-out: the server did not confirm the end of the session");
        },
        {{"Authorization", "Bearer " + *session}});
    // Only logged, because the local sign-out has already taken effect.
    if (!sent) LogWarning("Sign-out: the end of the session could not be sent");
}

void UserAuthenticationController::OnSignOut() {
    if (IGoogleSignIn* google = AppServices::Get().google) {
        AppServices::TraceServiceCall("google", "SignOut");
        google->SignOut();
    }
}

// Calls the Google service only; unlike LogOut it leaves the signed-in flag and the saved session
// alone.
void UserAuthenticationController::OnDisconnect() {
    if (IGoogleSignIn* google = AppServices::Get().google) {
        AppServices::TraceServiceCall("google", "Disconnect");
        google->Disconnect();
    }
}

void UserAuthenticationController::SetProvider(const std::string& providerName) {
    // The match is exact and anything else means Facebook: "google" selects Google, while "Google"
    // or an empty string selects Facebook.
    provider = providerName == "google" ? LoginProvider::google : LoginProvider::facebook;
}

std::string UserAuthenticationController::GetProvider() const { return LoginProviderName(provider); }

void UserAuthenticationController::SetSignedIn(bool value) {
    // The flag object is optional; without one, sign-in runs the same but nobody is told of the
    // state.
    if (userAuthenticated) userAuthenticated->BoolVar(value);
}

// The common end of a failed sign-in. The cause goes only to the log and the user sees a general
// text. loadHomeSections is true for failures in handling the login or profile reply, and false
// for those before the login request has gone out.
void UserAuthenticationController::FailSignIn(const std::string& cause, bool loadHomeSections) {
    LogWarning("Sign-in failed: " + cause);
    UIManager::Instance().DisableLoader();
    if (loadHomeSections) HomeScreenManager::Instance().LoadAllSections();
    ShowAlert(Texts::signInFailure);
}

std::optional<std::string> UserAuthenticationController::DecodeLoginPayload(const std::string& payload) {
    // The key comes from the settings of the build; it is never logged.
    EncDec::encryptionKey = AppServices::Get().config.loginPayloadKey;
    EncDec::DecryptResult decoded = EncDec::Decrypt(payload);
    if (!decoded) LogWarning("Sign-in: " + decoded.error);
    // A failed decode has no text, so the caller receives an empty optional and reports the
    // failure itself.
    return std::move(decoded.text);
}
