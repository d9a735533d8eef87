#pragma once

// Checks an OpenID Connect ID token with cjose: the signature (RS256 or ES256 only,
// with a key of the issuer's set whose type fits the algorithm), then the issuer,
// the audience (one of the configured client ids), the expiry and the issue time
// with a small leeway. A refusal names the check that failed, never the token.

#include "server/config/ServerConfig.h"
#include "server/identity/IdentityClaims.h"
#include "server/identity/JwksCache.h"

#include <functional>
#include <string>

class OidcTokenVerifier {
public:
    OidcTokenVerifier(IdentityProviderConfig config, const IdentityHttp& http, std::function<void(const std::string&)> log);

    IdentityCheck Verify(const std::string& token, int64_t now) const;
    // Fetches the keys ahead of the first sign-in.
    bool Warm(int64_t now, std::string* why) { return keys.Warm(now, why); }
    const JwksCache& Keys() const { return keys; }

private:
    IdentityProviderConfig config;
    mutable JwksCache keys;
};
