#pragma once

// Settings of the demo server, read from a JSON file. The three secrets are
// demo values kept in the settings file; they are never logged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
