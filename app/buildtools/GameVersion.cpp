/*
 * Tests a configuration key against the app's version. IsMatchVersion splits the key into a low
 * and a high bound and has CompareVersion turn each side into three numbers through ParseVersion.
 * Both bounds are inclusive.
 */
#include "app/buildtools/GameVersion.h"

#include "app/buildtools/TextPieces.h"

std::string GameVersion::AppVersion() { return BundleVersion + "." + BuildNumber; }

bool GameVersion::IsMatchVersion(const std::string& configKey)
{
    if (configKey == "default")
        return true;
    auto bounds = SplitKeepingEmpty(configKey, '_');
    if (bounds.size() != 2)
        return false;
    const std::string version = AppVersion();
    if (CompareVersion(version, std::string(bounds[0])) < 0)
        return false;
    return CompareVersion(version, std::string(bounds[1])) <= 0;
}

int GameVersion::CompareVersion(const std::string& leftVersion, const std::string& rightVersion)
{
    const ParsedVersion left = ParseVersion(leftVersion);
    const ParsedVersion right = ParseVersion(rightVersion);
    // The leftmost difference decides, number against number: 1.10.0 is above 1.9.22 because 10 >
    // 9.
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i] > right[i])
            return 1;
        if (left[i] < right[i])
            return -1;
    }
    return 0;
}

GameVersion::ParsedVersion GameVersion::ParseVersion(const std::string& version)
{
    // Parts not read stay 0: "1.2" equals "1.2.0", and "1.x.5" stops at "x" and gives 1.0.0.
    ParsedVersion parsed{ 0, 0, 0 };
    auto pieces = SplitKeepingEmpty(version, '.');
    for (std::size_t i = 0; i < parsed.size() && i < pieces.size(); ++i) {
        auto number = ReadWholeNumber(pieces[i]);
        if (!number)
            break;
        parsed[i] = *number;
    }
    return parsed;
}
