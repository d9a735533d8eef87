#pragma once

// Facebook Login for the desktop: no network and no window of its own. Set-up,
// log-in and token refresh finish at the next DeliverCompletions (the shell
// pumps it every frame), as the real SDK finishes them later on the frame
// thread. The log-in "screen" covers the app from the call until its result.
// Access tokens are signed demo tokens (DemoIdentityToken, issuer "demo-facebook").

#include "platform/services/FacebookLogin.h"
#include "platform/services/SimulatedIdentity.h"

#include <functional>
#include <string>
#include <vector>

enum class FacebookLoginOutcome { ok, cancel, error };

class SimulatedFacebookLogin final : public IFacebookLogin {
public:
    static constexpr const char* defaultUserId = "fb-1001";
    static constexpr const char* errorText = "Simulated Facebook log-in error";

    explicit SimulatedFacebookLogin(std::string providerSecret);

    bool IsInitialized() const override { return initialized; }
    void Init(InitHandler onInitComplete, HideHandler onHideUnity) override;
    void ActivateApp() override { ++activations; }
    bool IsLoggedIn() const override { return session.has_value(); }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginHandler handler) override;
    std::optional<FacebookAccessToken> CurrentAccessToken() const override { return session; }
    void RefreshCurrentAccessToken(RefreshHandler handler) override;
    void LogOut() override { session.reset(); }

    // Runs the finished work in the order it was asked for; work asked for while
    // running waits for the next call.
    void DeliverCompletions();
    bool HasPendingCompletions() const { return !pending.empty(); }

    // Script controls: a stored session (as if the user had logged in on an earlier
    // run), how the next log-ins end, which account they sign in as.
    void SetSession(bool on);
    void SetLoginOutcome(FacebookLoginOutcome outcome) { loginOutcome = outcome; }
    void SetAccount(SimulatedIdentity identity);
    void SetAccount(const std::string& userId);
    const SimulatedIdentity& Account() const { return account; }

    // What the simulation was asked.
    int Activations() const { return activations; }
    int InitCalls() const { return initCalls; }
    const std::vector<std::string>& LastPermissions() const { return lastPermissions; }

    // A token for the current account, valid for an hour.
    std::string MintToken() const;

private:
    std::string providerSecret;
    SimulatedIdentity account;
    std::optional<FacebookAccessToken> session;
    FacebookLoginOutcome loginOutcome = FacebookLoginOutcome::ok;
    HideHandler hideHandler;
    std::vector<std::function<void()>> pending;
    std::vector<std::string> lastPermissions;
    bool initialized = false;
    int activations = 0;
    int initCalls = 0;
};
