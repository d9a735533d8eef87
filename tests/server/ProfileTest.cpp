#include "tests/server/ServerFixture.h"

namespace {

class ProfileTest : public ServerFixture { };

} // namespace

TEST_F(ProfileTest, ProfileRecordCarriesItsSixMembersAtTheTopLevel)
{
    struct Case {
        std::string provider;
        std::string sub;
        bool hasMobile;
        int64_t points;
    };
    // The four users differ in provider, points and whether a mobile number is stored, so both
    // forms of the mobile member occur.
    for (const Case& c : {Case {"facebook", "fb-1001", true, 150}, Case {"facebook", "fb-1002", false, 80},
             Case {"google", "g-2001", true, 40}, Case {"facebook", "fb-1004", true, 20}}) {
        SCOPED_TRACE(c.sub);
        auto profile = Profile(SignIn(c.provider, c.sub));
        ASSERT_TRUE(profile.is_object());
        for (const char* key : {"uid", "name", "email", "mobile", "avatar", "points"}) {
            EXPECT_TRUE(profile.contains(key)) << key;
        }
        // The members stand directly in the reply, not wrapped in a data object as in the course
        // replies.
        EXPECT_FALSE(profile.contains("data"));
        EXPECT_EQ(profile["points"], c.points);
        EXPECT_EQ(profile["mobile"].is_string(), c.hasMobile);
        // Checked along with is_string, so a missing number has to be null and not an empty string
        // or a number.
        EXPECT_EQ(profile["mobile"].is_null(), !c.hasMobile);
        EXPECT_EQ(profile["avatar"], server->BaseUrl() + "/media/avatar/" + std::to_string(profile["uid"].get<int64_t>()) + ".png");
    }
    // The seeded user without a name keeps it null, so the app shows its own invitation text.
    EXPECT_TRUE(Profile(SignIn("facebook", "fb-1004"))["name"].is_null());
}

TEST_F(ProfileTest, AvatarIsAPngOfTheRightSize)
{
    auto profile = Profile(SignIn("facebook", "fb-1001"));
    const std::string avatar = profile["avatar"];
    auto client = Client();
    // The avatar address is absolute, and the client wants only the path, so the server's base
    // address is cut from the front.
    auto result = client.Get(avatar.substr(server->BaseUrl().size()).c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
    const std::string& png = result->body;
    // Size and height are read from the first 24 bytes: 8 of signature, 4 of chunk length, 4 of
    // chunk type, then 4 each for width and height.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // PNG stores numbers with the highest byte first. The cast to unsigned char comes first
    // because a plain char may be signed, and a byte such as 0x80 would then spread ones over the
    // upper bits. The bytes 00 00 00 80 give 128.
    auto be32 = [&png](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24)
            | (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16)
            | (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8)
            | static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 128u);
    EXPECT_EQ(be32(20), 128u);

    auto unknown = client.Get("/media/avatar/999999.png");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

TEST_F(ProfileTest, NumberChangeAcceptsPhoneNumbersOnly)
{
    const std::string session = SignIn("facebook", "fb-1002");
    struct Case {
        std::string name;
        httplib::Params fields;
        int status;                 // "status" member of the reply
        std::optional<std::string> stored; // mobile afterwards; nullopt = unchanged
    };
    const std::vector<Case> cases = {
        {"local number", {{"m", "01012345678"}}, 1, "01012345678"},
        {"international with country", {{"m", "+20 101 234-5678"}, {"cc", "EG"}}, 1, "+201012345678"},
        {"empty country counts as none", {{"m", "01022222222"}, {"cc", ""}}, 1, "01022222222"},
        {"Arabic-Indic digits", {{"m", "٠١٠١٢٣٤٥٦٧٨"}}, 1, "01012345678"},
        {"Eastern Arabic-Indic digits", {{"m", "+۲۰ ۱۰۱ ۲۳۴-۵۶۷۹"}, {"cc", ""}}, 1, "+201012345679"},
        {"digits of both kinds and ASCII", {{"m", "٠1۰١2۳٤5٦7٨"}}, 1, "01012345678"},
        {"a group in parentheses", {{"m", "(010) 9876-5432"}}, 1, "01098765432"},
        {"country code and a group", {{"m", "+20 (10) 9876 5433"}, {"cc", ""}}, 1, "+201098765433"},
        {"Arabic digits in parentheses", {{"m", "(٠١٠) ٩٨٧٦-٥٤٣٤"}}, 1, "01098765434"},
        {"unclosed parenthesis", {{"m", "(010 98765435"}}, 0, std::nullopt},
        {"empty parentheses", {{"m", "010() 98765436"}}, 0, std::nullopt},
        {"two groups", {{"m", "(010) (9876) 5437"}}, 0, std::nullopt},
        {"Arabic decimal separator is no digit", {{"m", "0101٫2345678"}}, 0, std::nullopt},
        {"empty", {{"m", ""}, {"cc", "EG"}}, 0, std::nullopt},
        {"letters", {{"m", "call me"}}, 0, std::nullopt},
        {"too short", {{"m", "12345"}}, 0, std::nullopt},
        {"too long", {{"m", "1234567890123456"}}, 0, std::nullopt},
        {"plus in the middle", {{"m", "0101+2345678"}}, 0, std::nullopt},
        {"trailing separator", {{"m", "01012345678 "}}, 0, std::nullopt},
        {"bad country", {{"m", "01099999999"}, {"cc", "Egypt"}}, 0, std::nullopt},
        {"no number field", {{"cc", "EG"}}, 0, std::nullopt},
    };
    std::string expected = "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = Client();
        auto reply = Json(client.Post("/api/profile/change", Bearer(session), c.fields));
        ASSERT_TRUE(reply.is_object());
        EXPECT_EQ(reply["status"], c.status);
        if (c.stored) {
            expected = *c.stored;
        }
        EXPECT_EQ(Profile(session)["mobile"], expected);
    }
    auto db = OpenDatabase();
    auto country = db->Prepare("SELECT country FROM users WHERE sub = 'fb-1002'");
    ASSERT_TRUE(country.Step());
    EXPECT_EQ(country.Text(0), "EG");
}

TEST_F(ProfileTest, AccountRoutesNeedASession)
{
    auto client = Client();
    struct Case {
        std::string name;
        httplib::Result result;
    };
    // The requests are well formed and lack only the bearer header, so the missing session is what
    // gets them refused.
    std::vector<Case> cases;
    cases.push_back({"profile", client.Get("/api/profile")});
    cases.push_back({"profile change", client.Post("/api/profile/change", httplib::Params {{"m", "01012345678"}})});
    cases.push_back({"device token", client.Post("/api/auth/updateDeviceToken", httplib::Params {{"did", "x"}})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->status, 401);
        auto body = Json(c.result);
        EXPECT_EQ(body["status"], 0);
        EXPECT_NE(body["message"], "Success");
        // A refused profile request must not leak profile members next to its error.
        EXPECT_FALSE(body.contains("points"));
    }
}

TEST_F(ProfileTest, DeviceTokenUpdateStoresTheToken)
{
    const std::string session = SignIn("google", "g-2001");
    auto client = Client();
    EXPECT_EQ(Json(client.Post("/api/auth/updateDeviceToken", Bearer(session), httplib::Params {{"did", "push-token-9"}}))["message"],
        "Success");
    // The session is valid but the did field is absent, which has to be reported as a failure.
    auto missing = Json(client.Post("/api/auth/updateDeviceToken", Bearer(session), httplib::Params {{"x", "y"}}));
    EXPECT_NE(missing["message"], "Success");
    EXPECT_EQ(missing["status"], 0);

    auto db = OpenDatabase();
    auto token = db->Prepare("SELECT device_token FROM users WHERE sub = 'g-2001'");
    ASSERT_TRUE(token.Step());
    // Read after the failed request, so this also shows that a missing field does not erase the
    // stored token.
    EXPECT_EQ(token.Text(0), "push-token-9");
}
