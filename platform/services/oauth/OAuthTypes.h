#pragma once

// What the native-app sign-in (authorization code with PKCE through the system
// browser and a loopback redirect) is configured with and what it yields.

#include <cstdint>
#include <string>
#include <vector>

struct OAuthProviderSettings {
    std::string name;          // "google" or "facebook": log lines and the token store's key
    std::string issuer;        // its discovery document is ISSUER/.well-known/openid-configuration
    std::string clientId;      // a public client: no secret
    std::vector<std::string> scopes;
    // The authorization page is handed to this program (its words split at spaces) as the last argument.
    std::string browserCommand = "xdg-open";
    int redirectPort = 0;      // 0: a free port each time
    int timeoutSeconds = 300;  // how long the browser may take
    std::string caFile;        // extra CA to trust for https; empty: the system's
};

// A provider's tokens: the provider library's own state, never the app's settings.
struct OAuthTokens {
    std::string accessToken;
    std::string refreshToken;
    std::string idToken;
    int64_t expiresAt = 0;     // Unix seconds; 0 when the provider did not say
    std::string subject;
    std::string name;
    std::string email;

    bool Empty() const { return accessToken.empty() && refreshToken.empty() && idToken.empty(); }
};

enum class OAuthOutcome { succeeded, cancelled, failed };

struct OAuthResult {
    OAuthOutcome outcome = OAuthOutcome::failed;
    std::string reason;        // why it was cancelled or failed; never holds a token
    // Failed because the provider refused the grant (as opposed to being out of reach).
    bool refused = false;
    OAuthTokens tokens;

    static OAuthResult Failed(std::string why, bool refusedByProvider = false)
    {
        OAuthResult result;
        result.reason = std::move(why);
        result.refused = refusedByProvider;
        return result;
    }
};
