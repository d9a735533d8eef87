#pragma once

// The build's version stamps and the test of a configuration key against the app's version.
// A key is "default" or "LOW_HIGH": it matches when LOW <= AppVersion <= HIGH, each compared
// as major.minor.build.

#include <array>
#include <cstdint>
#include <string>

class GameVersion {
public:
    static inline std::string Version = "GameTrunk-2013-10-11_14-47-08-3811";
    static inline std::string Branch = "GameTrunk";
    static inline std::string BuildId = "2013-10-11_14-47";
    static inline std::string BundleVersion = "1.2";
    static inline std::string BuildNumber = "22";

    // "{BundleVersion}.{BuildNumber}", read afresh each time.
    static std::string AppVersion();
    static bool IsMatchVersion(const std::string& configKey);

private:
    using ParsedVersion = std::array<std::int32_t, 3>;
    static int CompareVersion(const std::string& leftVersion, const std::string& rightVersion);
    static ParsedVersion ParseVersion(const std::string& version);
};
