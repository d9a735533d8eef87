#pragma once

// One provider's side of a native-app sign-in: its discovery document (fetched once
// per run), the authorization-code grant with PKCE through the system browser and a
// loopback redirect, the refresh grant and revocation. Every call blocks and runs on
// a worker; a sign-in may be stopped from any thread.

#include "platform/services/oauth/OAuthHttp.h"
#include "platform/services/oauth/OAuthTypes.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct OidcDiscovery {
    std::string issuer;
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::string userinfoEndpoint;
    std::string revocationEndpoint;
    std::string jwksUri;
};

class OAuthClient {
public:
    explicit OAuthClient(OAuthProviderSettings settings);

    const OAuthProviderSettings& Settings() const { return settings; }

    // The whole interactive sign-in. `stop` ends it early as cancelled.
    OAuthResult Authorize(const std::vector<std::string>& scopes, const std::atomic<bool>& stop);
    // New tokens for a refresh token; the refresh token and the id token are kept when
    // none comes back.
    OAuthResult Refresh(const OAuthTokens& tokens);
    // Revokes the refresh token (or the access token) at the revocation endpoint.
    bool Revoke(const OAuthTokens& tokens, std::string* why);

    std::optional<OidcDiscovery> Discover(std::string* why);

    // The claims of an id token, read without checking its signature (the course
    // server checks it; the app only takes the nonce, subject, name and e-mail).
    static std::optional<std::string> IdTokenClaims(const std::string& idToken);
    // Its "exp" claim; 0 when it has none.
    static int64_t IdTokenExpiry(const std::string& idToken);

private:
    OAuthResult ReadTokenReply(const OAuthHttpReply& reply, const std::string& what);
    void FillIdentity(OAuthTokens& tokens, const OidcDiscovery& discovery);

    OAuthProviderSettings settings;
    OAuthHttp http;
    std::mutex discoveryMutex;
    std::optional<OidcDiscovery> discovery;
};
