#pragma once

// Settings of the course server, read from a JSON file. Secrets are never logged.
// Demo identity tokens and the demo reward route exist only where the settings say
// "demo" for them: a deployment names real providers and holds no demo secret.

#include "server/net/ConnectionLimits.h"
#include "server/routes/RewardNetwork.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a provider's tokens are checked at sign-in.
struct IdentityProviderConfig {
    // "": not offered (every sign-in refused); "demo": tokens signed with providerSecret;
    // "oidc": an OpenID Connect ID token against the issuer's keys; "userinfo": an access
    // token the provider's user-info endpoint answers for.
    std::string kind;
    std::string issuer;                  // oidc, and userinfo without a URL: discovery is ISSUER/.well-known/...
    std::vector<std::string> clientIds;  // oidc: the audiences accepted
    std::string userinfoUrl;             // userinfo: empty takes the discovery document's
    std::string subjectField = "sub";    // userinfo: the reply's members
    std::string nameField = "name";
    std::string emailField = "email";
    int64_t leewaySeconds = 60;          // oidc: clock difference allowed for exp and iat
    int64_t jwksRefreshSeconds = 60;     // oidc: an unknown key id fetches the keys again at most this often
};

class ServerConfig {
public:
    std::string loginPayloadKey;
    std::string providerSecret;
    std::string rewardSecret;
    std::string geoCountry = "EG";
    std::string publicBaseUrl; // empty: built from the listening address
    // What "/api/college/sharttext" answers: the text the app puts before a shared
    // invitation link. Empty: the seed data's text.
    std::string shareText;
    static constexpr std::size_t maxShareTextBytes = 4096;
    int64_t sessionLifetimeSeconds = 30 * 24 * 3600;
    int64_t maxSessionsPerUser = 10;
    // After SIGTERM the server goes on serving this long while "/readyz" says 503, so a
    // load balancer stops sending before the port closes. 0: stop at once.
    int64_t drainSeconds = 0;
    // "connections": workers, caps, deadlines, and the trusted proxies in front.
    ConnectionLimits limits;
    // Offer networks that credit points through signed callbacks; none by default.
    std::vector<RewardNetwork> rewardNetworks;
    IdentityProviderConfig facebook;
    IdentityProviderConfig google;
    bool demoRewards = false;               // "rewardCallback": "demo"
    bool allowDemoOnPublicAddress = false;  // demo mode is refused off loopback unless this says so

    bool DemoIdentity() const { return facebook.kind == "demo" || google.kind == "demo"; }
    bool AnyDemo() const { return DemoIdentity() || demoRewards; }
    // GET /metrics: served at all; on a port of its own (0: any free one) instead of the
    // plain port when set; on the TLS port too only when asked.
    bool metrics = true;
    std::optional<int> metricsPort;
    bool metricsOnTls = false;
    // The log's lines: "text", or "json" (one object per line).
    bool jsonLog = false;

    struct LoadResult;
    // Reads and checks a settings file; the error names the file and the key, never a value.
    static LoadResult Load(const std::string& path);
    static LoadResult Parse(const std::string& jsonText, const std::string& sourceName);
};

struct ServerConfig::LoadResult {
    std::optional<ServerConfig> config;
    std::string error;
};
