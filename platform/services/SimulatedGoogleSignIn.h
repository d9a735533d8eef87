#pragma once

// Google Sign-In for the desktop: no network and no window of its own. A sign-in
// ends at the next DeliverCompletions (the shell pumps it every frame). Id
// tokens are signed demo tokens (DemoIdentityToken, issuer "demo-google") that
// are always longer than 256 characters, as real id tokens are.

#include "platform/services/GoogleSignIn.h"
#include "platform/services/SimulatedIdentity.h"

#include <functional>
#include <string>
#include <vector>

enum class GoogleSignInOutcome { ok, cancel, fail };

class SimulatedGoogleSignIn final : public IGoogleSignIn {
public:
    static constexpr const char* defaultUserId = "g-2001";
    static constexpr const char* failureText = "Simulated Google sign-in failure";
    static constexpr const char* signInRequiredText = "Sign in required";

    explicit SimulatedGoogleSignIn(std::string providerSecret);

    void SetConfiguration(const GoogleSignInConfiguration& configuration) override;
    void SignIn(SignInHandler handler) override;
    void SignInSilently(SignInHandler handler) override;
    void SignOut() override;
    void Disconnect() override;

    void DeliverCompletions();
    bool HasPendingCompletions() const { return !pending.empty(); }

    // Script controls: how the next interactive sign-ins end, which account they use.
    void SetSignInOutcome(GoogleSignInOutcome outcome) { signInOutcome = outcome; }
    void SetAccount(SimulatedIdentity identity);
    void SetAccount(const std::string& userId);
    const SimulatedIdentity& Account() const { return account; }

    // What the simulation was asked.
    const GoogleSignInConfiguration& InstalledConfiguration() const { return installed; }
    int ConfigurationInstalls() const { return installs; }
    bool SignedIn() const { return signedIn; }
    int SignOutCalls() const { return signOuts; }
    int DisconnectCalls() const { return disconnects; }

    // An id token for the current account under the installed configuration.
    std::string MintIdToken() const;

private:
    GoogleSignInResult Succeed() const;

    std::string providerSecret;
    SimulatedIdentity account;
    GoogleSignInConfiguration installed;
    GoogleSignInOutcome signInOutcome = GoogleSignInOutcome::ok;
    std::vector<std::function<void()>> pending;
    bool signedIn = false; // an account the silent sign-in may reuse
    int installs = 0;
    int signOuts = 0;
    int disconnects = 0;
};
