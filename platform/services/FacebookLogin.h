#pragma once

// Facebook Login as the app uses it: set-up, the activation report, the login
// state, log-in with read permissions, the current access token, its refresh and
// log-out. Handlers run on the frame thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct FacebookAccessToken {
    std::string tokenString;
    std::string userId;
};

// The end of a log-in: an error text, or none when there was no error (the user
// may still have cancelled; IsLoggedIn tells).
struct FacebookLoginResult {
    std::optional<std::string> error;
};

struct FacebookRefreshResult {
    std::optional<FacebookAccessToken> accessToken;
    std::optional<std::string> error;
};

class IFacebookLogin {
public:
    using InitHandler = std::function<void()>;
    // Called with false when Facebook's screens cover the app, true when they uncover it.
    using HideHandler = std::function<void(bool isGameShown)>;
    using LoginHandler = std::function<void(const FacebookLoginResult&)>;
    using RefreshHandler = std::function<void(const FacebookRefreshResult&)>;

    virtual ~IFacebookLogin() = default;

    virtual bool IsInitialized() const = 0;
    virtual void Init(InitHandler onInitComplete, HideHandler onHideUnity) = 0;
    virtual void ActivateApp() = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginHandler handler) = 0;
    virtual std::optional<FacebookAccessToken> CurrentAccessToken() const = 0;
    virtual void RefreshCurrentAccessToken(RefreshHandler handler) = 0;
    virtual void LogOut() = 0;
};
