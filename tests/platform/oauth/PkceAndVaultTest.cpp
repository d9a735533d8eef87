/*
 * Checks three parts of the sign-in that need neither network nor provider: the PKCE texts, the
 * token file and the mapping of Facebook permissions to OpenID scopes. The PKCE and scope checks
 * compare pure results with fixed values. The vault test works on a real folder and opens a second
 * vault on it, so that what is read back must come from the disk.
 */
#include "platform/services/oauth/OAuthFacebookLogin.h"
#include "platform/services/oauth/Pkce.h"
#include "platform/services/oauth/TokenVault.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

// The process id keeps parallel runs apart, and the removal clears what a failed run with the same
// id left. The folder is not created here, so the vault has to do that itself.
std::filesystem::path FreshFolder(const std::string& stem)
{
    auto folder = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    return folder;
}

} // namespace

TEST(PkceTest, ChallengeOfTheRfcExampleAndRandomTextsFitTheGrammar)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(Pkce::ChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_EQ(Pkce::Base64Url(""), "");
    // The bits 11111011 11111111 split into 62, 63 and 60, which are "-", "_" and "8" in the URL
    // alphabet. Plain base64 would give "+/8=".
    EXPECT_EQ(Pkce::Base64Url("\xfb\xff"), "-_8");
    EXPECT_EQ(Pkce::Base64Url("abcd"), "YWJjZA");

    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        // 32 bytes are 256 bits, and at 6 bits a character that makes 43 characters without
        // padding, the shortest verifier allowed.
        auto text = Pkce::RandomText(32);
        ASSERT_TRUE(text);
        // A verifier of 43 to 128 unreserved characters.
        EXPECT_EQ(text->size(), 43u);
        EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"), std::string::npos);
        seen.insert(*text);
    }
    // A set drops repeats, so a size of 50 means that no two texts were equal.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(FileTokenVaultTest, KeepsEachProvidersTokensInAFileOnlyItsOwnerReads)
{
    const auto folder = FreshFolder("college-vault");
    FileTokenVault vault(folder.string());
    OAuthTokens google;
    google.accessToken = "access-g";
    google.refreshToken = "refresh-g";
    google.idToken = "id.token.g";
    google.expiresAt = 1900000000;
    google.subject = "sub-g";
    google.name = "سلمى";
    google.email = "s@example.com";
    OAuthTokens facebook;
    facebook.accessToken = "access-f";

    EXPECT_FALSE(vault.Load("google")) << "nothing before the first save";
    ASSERT_TRUE(vault.Save("google", google));
    ASSERT_TRUE(vault.Save("facebook", facebook));

    struct stat info {};
    ASSERT_EQ(stat(vault.Path().c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new vault (a later run) reads them back.
    FileTokenVault later(folder.string());
    auto loaded = later.Load("google");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accessToken, "access-g");
    EXPECT_EQ(loaded->refreshToken, "refresh-g");
    EXPECT_EQ(loaded->idToken, "id.token.g");
    EXPECT_EQ(loaded->expiresAt, 1900000000);
    EXPECT_EQ(loaded->name, "سلمى");
    later.Erase("google");
    EXPECT_FALSE(later.Load("google"));
    ASSERT_TRUE(later.Load("facebook")) << "erasing one provider keeps the other";
    EXPECT_EQ(later.Load("facebook")->accessToken, "access-f");

    // A damaged file loses nothing but itself, and the next save starts it afresh at 0600.
    std::ofstream(vault.Path(), std::ios::trunc) << "{not json";
    // Unreadable JSON counts as having no tokens; Load must not throw on it.
    EXPECT_FALSE(later.Load("facebook"));
    ASSERT_TRUE(later.Save("google", google));
    ASSERT_EQ(stat(vault.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(later.Load("google"));
    std::filesystem::remove_all(folder);
}

TEST(FacebookScopesTest, ReadPermissionsBecomeScopes)
{
    struct Case {
        std::vector<std::string> configured;
        std::vector<std::string> permissions;
        std::vector<std::string> scopes;
    };
    // The configured scopes come first and the mapped permissions follow in their order.
    // public_profile becomes "openid" and "profile", email stays, and user_friends has no scope
    // and is dropped. Repeats are kept: a configured "openid" plus public_profile gives "openid"
    // twice.
    const Case cases[] = {
        {{"openid"}, {"public_profile", "email"}, {"openid", "openid", "profile", "email"}},
        {{}, {"email"}, {"email"}},
        {{"openid"}, {"user_friends"}, {"openid"}},
        {{"openid", "offline_access"}, {}, {"openid", "offline_access"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OAuthFacebookLogin::ScopesFor(c.configured, c.permissions), c.scopes);
    }
}
