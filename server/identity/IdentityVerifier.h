#pragma once

// Checks the identity token of a sign-in the way the provider's settings say:
// demo tokens (signed with the demo secret, see DemoToken.h) only for a provider
// whose kind is "demo"; OpenID Connect ID tokens against the issuer's keys; access
// tokens through a user-info endpoint. A provider with no kind refuses every token.

#include "server/config/ServerConfig.h"
#include "server/identity/IdentityClaims.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class IdentityHttp;
class OidcTokenVerifier;
class UserinfoVerifier;

class IdentityVerifier {
public:
    using Claims = IdentityClaims;
    using Result = IdentityCheck;

    // Both providers as demo providers with this secret.
    explicit IdentityVerifier(std::string providerSecret);
    IdentityVerifier(const ServerConfig& config, std::function<void(const std::string&)> log);
    ~IdentityVerifier();

    // `provider` is "facebook" or "google"; `now` is Unix seconds.
    Result Verify(const std::string& token, const std::string& provider, int64_t now) const;
    // Fetches the OpenID Connect keys ahead of the first sign-in; failures are logged, not fatal.
    void Warm(int64_t now);

private:
    struct Provider;
    Result VerifyDemo(const std::string& token, const std::string& provider, int64_t now) const;

    std::string providerSecret;
    std::function<void(const std::string&)> log;
    std::unique_ptr<IdentityHttp> http;
    std::unique_ptr<Provider> facebook;
    std::unique_ptr<Provider> google;
};
