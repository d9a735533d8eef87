#include "app/buildtools/GameVersion.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* key;
    bool matches;
};

void ExpectKeys(const std::vector<KeyCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(GameVersion::IsMatchVersion(c.key), c.matches) << "key \"" << c.key << "\" against " << GameVersion::AppVersion();
}

// Puts the stamps back whatever a test changed.
class GameVersionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        GameVersion::BundleVersion = bundleVersion;
        GameVersion::BuildNumber = buildNumber;
    }
    std::string bundleVersion = GameVersion::BundleVersion;
    std::string buildNumber = GameVersion::BuildNumber;
};

TEST_F(GameVersionTest, StampsHoldTheBuildsValues)
{
    EXPECT_EQ(GameVersion::Version, "GameTrunk-2013-10-11_14-47-08-3811");
    EXPECT_EQ(GameVersion::Branch, "GameTrunk");
    EXPECT_EQ(GameVersion::BuildId, "2013-10-11_14-47");
    EXPECT_EQ(GameVersion::BundleVersion, "1.2");
    EXPECT_EQ(GameVersion::BuildNumber, "22");
    EXPECT_EQ(GameVersion::AppVersion(), "1.2.22");
}

TEST_F(GameVersionTest, KeysAgainstVersion1_2_22)
{
    ExpectKeys({
        { "default", true },
        { "Default", false },
        { "1.2_1.3", true },
        { "1.2.22_1.2.22", true },   // both bounds included
        { "1.2.23_2", false },       // below the low bound
        { "1.0_1.2.21", false },     // above the high bound
        { "_2.0", true },            // an empty low bound is 0.0.0
        { "1.0_", false },           // an empty high bound is 0.0.0
        { "1.x_2", true },           // the parse stops at "x": 1.0.0
        { "1.0_1.5_2.0", false },    // three pieces
        { "", false },               // one piece
        { "1.2.22.9_1.2.22", true }, // a fourth number is ignored
        { " 1.2_1.3", true },        // white space around a number
        { "1.2 _ 1.3\t", true },
        { "1.99999999999_2", true }, // eleven nines do not fit: 1.0.0
        { "1.2147483647_2", false }, // the largest that fits is read
        { "+1.2_1.3", true },        // a sign is allowed
        { "-1_1.2.22", true },
        { "1.+2.+22_1.2.22", true },
        { "1.2.-1_1.2.22", true },
        { "1..2_9", true },          // empty piece stops the parse: 1.0.0
        { "1..3_9", true },          // 1.0.0, not 1.3.0
        { "0_1..3", false },         // 1.0.0 as the high bound
        { "1.2.22_1..3.0", false },
        { "1. 2_1.2", false },       // " 2" reads as 2; 1.2.22 is above 1.2.0
        { "1.2e_2", true },          // "2e" does not read: 1.0.0
        { "1.2_1.3.", true },
        // Numbers of several digits compare as numbers, not as texts.
        { "1.2.3_1.2.100", true },   // 3 <= 22 <= 100
        { "1.10_2", false },         // 10 > 2
        { "1.2.100_2", false },      // 100 > 22
        { "0.9_1.10", true },        // 2 < 10
        { "1.2.21_1.2.3", false },   // 22 > 3
    });
}

TEST_F(GameVersionTest, AppVersionFollowsTheStampsAtOnce)
{
    GameVersion::BundleVersion = "2.0";
    EXPECT_EQ(GameVersion::AppVersion(), "2.0.22");
    ExpectKeys({ { "1.2_1.3", false }, { "2.0_2.1", true }, { "2.0.23_3", false } });

    GameVersion::BuildNumber = "23";
    EXPECT_EQ(GameVersion::AppVersion(), "2.0.23");
    ExpectKeys({ { "2.0.23_3", true }, { "2.0_2.0.22", false } });

    // A version that itself stops parsing early compares as its readable part.
    GameVersion::BundleVersion = "beta";
    ExpectKeys({ { "0_0", true }, { "_", true }, { "0.0.1_9", false } });
}

} // namespace
