#pragma once

// Google Sign-In as the app uses it: install a configuration, sign in (with or
// without asking), sign out, disconnect. The end of a sign-in runs on the frame thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct GoogleSignInConfiguration {
    std::string webClientId;
    bool requestEmail = false;
    bool requestIdToken = false;
    bool requestAuthCode = false;
    bool forceTokenRefresh = false;
    bool useGameSignIn = false;
    bool hidePopups = false;
    std::string accountName;
    std::vector<std::string> additionalScopes;
};

enum class GoogleSignInStatus { succeeded, cancelled, failed };

struct GoogleSignInUser {
    std::string userId;
    std::string displayName;
    std::string email;
    std::optional<std::string> idToken; // none unless the configuration asked for one
};

struct GoogleSignInResult {
    GoogleSignInStatus status = GoogleSignInStatus::failed;
    std::string error; // why it failed; empty otherwise
    std::optional<GoogleSignInUser> user; // set when it succeeded
};

class IGoogleSignIn {
public:
    using SignInHandler = std::function<void(const GoogleSignInResult&)>;

    virtual ~IGoogleSignIn() = default;

    // Keeps its own copy; later sign-ins use it.
    virtual void SetConfiguration(const GoogleSignInConfiguration& configuration) = 0;
    virtual void SignIn(SignInHandler handler) = 0;
    // Reuses the last account without asking.
    virtual void SignInSilently(SignInHandler handler) = 0;
    virtual void SignOut() = 0;
    // Withdraws the app's access to the account.
    virtual void Disconnect() = 0;
};
