#pragma once

// Facebook Login on the desktop through OAuth 2.0 for native apps. Log-in opens the
// provider's page in the system browser with the read permissions mapped to scopes;
// the stored token survives the run, so a later start finds the user logged in.
// The browser covers the app from the log-in until its end, as the SDK's screens do.

#include "platform/services/FacebookLogin.h"
#include "platform/services/oauth/OAuthClient.h"
#include "platform/services/oauth/OAuthWorker.h"
#include "platform/services/oauth/TokenVault.h"

#include <optional>
#include <string>
#include <vector>

class OAuthFacebookLogin final : public IFacebookLogin {
public:
    OAuthFacebookLogin(OAuthProviderSettings settings, ITokenVault& vault);

    bool IsInitialized() const override { return initialized; }
    void Init(InitHandler onInitComplete, HideHandler onHideUnity) override;
    void ActivateApp() override {}
    bool IsLoggedIn() const override { return tokens.has_value(); }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginHandler handler) override;
    std::optional<FacebookAccessToken> CurrentAccessToken() const override;
    void RefreshCurrentAccessToken(RefreshHandler handler) override;
    void LogOut() override;

    void DeliverCompletions() { worker.DeliverCompletions(); }
    bool Busy() const { return worker.Busy(); }

    // The scopes asked for: the configured ones, then each permission's.
    static std::vector<std::string> ScopesFor(const std::vector<std::string>& configured,
        const std::vector<std::string>& permissions);

private:
    OAuthClient client;
    ITokenVault& vault;
    std::optional<OAuthTokens> tokens;
    HideHandler hideHandler;
    bool initialized = false;
    OAuthWorker worker;  // last: stopped before the rest goes
};
