#pragma once

// Google Sign-In on the desktop through OAuth 2.0 for native apps: the sign-in opens
// the provider's page in the system browser, the silent one uses the stored refresh
// token, sign-out forgets the account, disconnect revokes it at the provider.

#include "platform/services/GoogleSignIn.h"
#include "platform/services/oauth/OAuthClient.h"
#include "platform/services/oauth/OAuthWorker.h"
#include "platform/services/oauth/TokenVault.h"

#include <optional>

class OAuthGoogleSignIn final : public IGoogleSignIn {
public:
    static constexpr const char* signInRequiredText = "Sign in required";

    // `vault` outlives this.
    OAuthGoogleSignIn(OAuthProviderSettings settings, ITokenVault& vault);

    void SetConfiguration(const GoogleSignInConfiguration& configuration) override { installed = configuration; }
    void SignIn(SignInHandler handler) override;
    void SignInSilently(SignInHandler handler) override;
    void SignOut() override;
    void Disconnect() override;

    void DeliverCompletions() { worker.DeliverCompletions(); }
    bool Busy() const { return worker.Busy(); }

private:
    void Finish(const OAuthResult& result, bool wantIdToken, const SignInHandler& handler);

    OAuthClient client;
    ITokenVault& vault;
    GoogleSignInConfiguration installed;
    std::optional<OAuthTokens> tokens;
    OAuthWorker worker;  // last: stopped before the rest goes
};
