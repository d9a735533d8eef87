#pragma once
// Real tokens of the test provider for the server's checks: a whole sign-in through
// the provider (the browser script plays the user), and the provider's key id.

#include "platform/services/oauth/OAuthClient.h"
#include "server/identity/IdentityHttp.h"
#include "tests/support/OidcProvider.h"
#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

// Signs the test user in and returns the provider's tokens; empty ones on failure (with `why`).
inline OAuthTokens ProviderSignIn(std::string* why)
{
    OidcProvider& provider = OidcProvider::Shared();
    const int port = FreeLoopbackPort();
    if (!provider.SetRedirectUris({"http://127.0.0.1:" + std::to_string(port) + "/callback"})) {
        *why = "redirect address not registered";
        return {};
    }
    OAuthProviderSettings settings;
    settings.name = "google";
    settings.issuer = provider.Issuer();
    settings.clientId = OidcProvider::clientId;
    settings.browserCommand = provider.BrowserCommand("login");
    settings.redirectPort = port;
    settings.timeoutSeconds = 20;
    std::atomic<bool> stop {false};
    OAuthResult result = OAuthClient(settings).Authorize({"openid", "profile", "email"}, stop);
    *why = result.reason;
    return result.tokens;
}

inline std::string ProviderKeyId()
{
    const IdentityHttpReply reply = IdentityHttp().Get(OidcProvider::Shared().Issuer() + "/jwks");
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (!json.is_object() || !json["keys"].is_array() || json["keys"].empty()) {
        return {};
    }
    return json["keys"][0].value("kid", "");
}
