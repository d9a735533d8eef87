// The profile, invitation and push roads: the college binary, headless, against a real
// college-server on 127.0.0.1, checked in the trace and in the server's database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>

#include "tests/shell/integration/ServerRoad.h"

namespace {

// The toasts expected after an accepted and after a refused number change. The scripts compare
// against them, so they must match the app's wording.
const std::string numberChanged = "تم تغير رقمك بنجاح";
const std::string genericFailure = "حدث خطأ ما حاول مرة اخرى";

// Turns the traced list of name and value records into a map. A request without a form gives an
// empty map, and a repeated name keeps its last value. Indexing the result with an absent name
// yields an empty string, so tests that need a field to be absent use count instead.
std::map<std::string, std::string> FormOf(const nlohmann::json& request) {
    std::map<std::string, std::string> form;
    for (const auto& field : request.value("form", nlohmann::json::array())) form[field.value("name", "")] = field.value("value", "");
    return form;
}

// One user's row of the server's database, read while the server runs.
struct UserRow {
    long long id = 0;
    // None stands for NULL in the database, which keeps a value that was never stored apart from
    // an empty one.
    std::optional<std::string> mobile, country, deviceToken;
    std::optional<long long> referrerId;
};

// NULL has to be checked first, since sqlite3_column_text returns a null pointer for it and a
// string cannot be built from that. The text is copied because SQLite's own buffer does not
// outlive the statement's current row.
std::optional<std::string> TextColumn(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
}

// Looks up a Facebook account by its `sub`. None covers a database that cannot be opened, a query
// that fails and a user who does not exist, so callers assert the result before reading fields.
std::optional<UserRow> FindUser(const std::filesystem::path& db, const std::string& sub) {
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it must be closed
        // too; closing null does nothing.
        sqlite3_close(connection);
        return std::nullopt;
    }
    // The server may be writing at this moment; SQLite retries for up to two seconds before it
    // reports the database as busy.
    sqlite3_busy_timeout(connection, 2000);
    sqlite3_stmt* statement = nullptr;
    std::optional<UserRow> row;
    if (sqlite3_prepare_v2(connection,
                           "SELECT id, mobile, country, device_token, referrer_id FROM users WHERE provider = 'facebook' AND sub = ?",
                           -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, sub.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            row.emplace();
            row->id = sqlite3_column_int64(statement, 0);
            row->mobile = TextColumn(statement, 1);
            row->country = TextColumn(statement, 2);
            row->deviceToken = TextColumn(statement, 3);
            if (sqlite3_column_type(statement, 4) != SQLITE_NULL) row->referrerId = sqlite3_column_int64(statement, 4);
        }
    }
    // The statement goes before the connection, because sqlite3_close refuses to close while a
    // statement is still open. Finalizing null, after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return row;
}

// Script lines that choose the account, set the login to succeed and tap the button, waiting for
// idle before and after. The text ends with a newline, so further commands can be appended
// directly.
std::string SignInAs(const std::string& account) {
    return "fb-account " + account + "\nwait-idle\nfb-login ok\ntap FacebookLoginButton\nwait-idle\n";
}

// The server and its database are shared by all tests of the suite, while `folder` is new for each
// one. A test that changes a user must therefore use an account that no other test relies on, or
// the result would depend on the order of tests.
class ProfileRoad : public ServerRoad<ProfileRoad> {
public:
    static constexpr const char* serverStem = "college-profile-server";

protected:
    // The same file name that ServerProcess::Start passes to the server with --db.
    std::filesystem::path Database() const { return serverFolder->Path() / "college.db"; }
    // `dataDir` plays the part of one phone: runs with different folders share no stored settings,
    // though they talk to the same server. `stem` names the script, trace and output files, so it
    // must differ between runs within a test.
    CollegeRun Run(const std::string& stem, const std::string& script, const std::filesystem::path& dataDir,
                   std::vector<std::string> more = {}) {
        auto args = server->AppArguments(dataDir, std::move(more));
        // The placements are not what these roads are about: their content stays away.
        return RunCollegeNamed(folder.Path(), stem, "offerwall content * hold\n" + script, args);
    }

    TempFolder folder{"college-profile-road"};
};

// Follows one invitation over two phones: the inviter copies a link carrying his user id, and the
// newcomer opens it before signing in. The id is checked at each stage: in the link, in the
// newcomer's settings, in the login request and in the stored row.
TEST_F(ProfileRoad, AnInvitationLinkBringsANewcomerWhoseReferrerAndNumberAreStored) {
    auto inviter = FindUser(Database(), "fb-1001");
    ASSERT_TRUE(inviter);
    auto first = Run("inviter",
                     SignInAs("fb-1001") +
                         "tap ProfileButton\nwait-idle\nexpect-screen Profile\n"
                         "tap InviteButton\nexpect-visible InvitationPanel\n"
                         "tap CopyLinkButton\nexpect-toast تم نسخ الرابط\n",
                     folder.Path() / "inviter-phone");
    ASSERT_EQ(first.exitCode, 0) << first.Output();
    // If the clipboard was set more than once, the last text counts.
    std::string link;
    for (const auto& r : first.OfKind("clipboard"))
        if (r.value("op", "") == "set") link = r.value("text", "");
    // The link is built from the inviter's id in the database, not from his Facebook account: id 7
    // would give "?iby=7&apn=...".
    const std::string expected = "https://college-demo.page.link/?link=http://college-demo.example?iby=" +
                                 std::to_string(inviter->id) + "&apn=college.velmora.app";
    ASSERT_EQ(link, expected);

    // Another phone: the newcomer opens the copied link, signs in and saves a number.
    auto second = Run("newcomer",
                      "open-link " + link + "\nwait-idle\nexpect-setting rfb " + std::to_string(inviter->id) + "\n" +
                          SignInAs("fb-newcomer-1") +
                          "expect-visible WhatsAppPanel\n"
                          "type WhatsAppInput +201112345678\n"
                          "tap WhatsAppSubmitButton\nwait-idle\n"
                          "expect-toast " + numberChanged + "\n"
                          "expect-screen Profile\nexpect-text UserNumber +201112345678\n",
                      folder.Path() / "newcomer-phone");
    ASSERT_EQ(second.exitCode, 0) << second.Output();
    auto logins = second.Requests("/api/auth/fblogin");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(FormOf(logins[0])["ref"], std::to_string(inviter->id));
    auto changes = second.Requests("/api/profile/change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(FormOf(changes[0])["m"], "+201112345678");
    EXPECT_EQ(FormOf(changes[0])["cc"], "EG") << "the picker holds the detected country";

    auto newcomer = FindUser(Database(), "fb-newcomer-1");
    ASSERT_TRUE(newcomer);
    // These fields are optional, and none is unequal to any value, so a column left NULL fails
    // here without a separate check.
    EXPECT_EQ(newcomer->referrerId, inviter->id);
    EXPECT_EQ(newcomer->mobile, "+201112345678");
    EXPECT_EQ(newcomer->country, "EG");
}

// A newcomer types the number as his keyboard gives it: it is sent as typed and the
// server stores its digits, so the WhatsApp gate lets him through.
TEST_F(ProfileRoad, ANumberTypedInArabicDigitsPassesTheWhatsAppGate) {
    // `typed` is expected unchanged in the request, `stored` in the server's database.
    struct Case {
        const char* account;
        const char* typed;
        const char* stored;
    };
    // Arabic-Indic digits, then the Eastern forms with a plus and a space, then plain digits with
    // separators. Digits become ASCII, a leading plus stays, and spaces and hyphens go: "010-9876
    // 5432" is stored as "01098765432".
    const Case cases[] = {
        {"fb-arabic-digits", "٠١٠٩٨٧٦٥٤٣٢", "01098765432"},
        {"fb-eastern-digits", "+۲۰ ۱۰۹۸۷۶۵۴۳۲", "+201098765432"},
        {"fb-separators", "010-9876 5432", "01098765432"},
    };
    // Every case has its own account, which also names its files and data folder, so each one
    // starts as a newcomer who meets the WhatsApp panel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto run = Run(c.account,
                       SignInAs(c.account) +
                           "expect-visible WhatsAppPanel\n"
                           "type WhatsAppInput " + c.typed + "\n"
                           "tap WhatsAppSubmitButton\nwait-idle\n"
                           "expect-toast " + numberChanged + "\n"
                           "expect-screen Profile\nexpect-hidden WhatsAppPanel\n",
                       folder.Path() / c.account);
        ASSERT_EQ(run.exitCode, 0) << run.Output();
        auto changes = run.Requests("/api/profile/change");
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(FormOf(changes[0])["m"], c.typed);
        auto user = FindUser(Database(), c.account);
        ASSERT_TRUE(user);
        EXPECT_EQ(user->mobile, c.stored);
    }
}

// Sign-in happens before any token exists, so the first token to arrive is sent in a separate
// update. The second one replaces it in the app's settings but causes no request, which is why the
// server still holds the first at the end.
TEST_F(ProfileRoad, AnOwedPushTokenGoesOutOnceAndNeverShows) {
    auto run = Run("token",
                   SignInAs("fb-token-1") +
                       "push-token tok-first-7f3a9c21\nwait-idle\n"
                       "push-token tok-second-5e8b1d04\nwait-idle\n"
                       "expect-setting firebase.token tok-second-5e8b1d04\n",
                   folder.Path() / "token-phone");
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    auto logins = run.Requests("/api/auth/fblogin");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(FormOf(logins[0]).count("did"), 0u) << "no token at sign-in: none sent, the update is owed";
    EXPECT_EQ(run.Requests("/api/auth/updateDeviceToken").size(), 1u) << "one update, for the first token";
    EXPECT_EQ(run.OfKind("push").size(), 2u);

    auto user = FindUser(Database(), "fb-token-1");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->deviceToken, "tok-first-7f3a9c21");
    // "firebase.token" is a single key with a dot in its name, not a path into a nested object.
    auto stored = nlohmann::json::parse(ReadText(folder.Path() / "token-phone" / "settings.json"), nullptr, false);
    EXPECT_EQ(stored.value("firebase.token", ""), "tok-second-5e8b1d04") << "the second token replaces the first";

    // Each record is searched as a whole, so a token would be found in whatever field it turned
    // up. Part of the token is enough to fail.
    for (const auto& record : run.trace) {
        const std::string line = record.dump();
        EXPECT_EQ(line.find("tok-first"), std::string::npos) << line;
        EXPECT_EQ(line.find("tok-second"), std::string::npos) << line;
        // The redaction mark is accepted in other kinds of record; in a log line it would mean the
        // secret had been handed to the log in the first place.
        if (record.value("kind", "") == "log") {
            EXPECT_EQ(line.find("[redacted]"), std::string::npos) << "a log line held a secret: " << line;
        }
    }
    // The common prefix covers both tokens in what the process printed.
    EXPECT_EQ((run.out + run.err).find("tok-"), std::string::npos) << run.Output();
}

// The same form is used twice in one run: 12345 is refused and the old number stays on screen,
// then a full number is accepted. Two requests are expected, so the short number must reach the
// server and not be stopped in the app.
TEST_F(ProfileRoad, ARefusedAndAnAcceptedNumberChange) {
    auto before = FindUser(Database(), "fb-1003");
    ASSERT_TRUE(before);
    // The starting number comes from the server's fresh demo data. It is checked here so that a
    // change there fails at this line and not halfway through the script.
    ASSERT_EQ(before->mobile, "+966501234567");
    auto run = Run("number",
                   SignInAs("fb-1003") +
                       "tap ProfileButton\nwait-idle\nexpect-text UserNumber +966501234567\n"
                       "tap MobileEditButton\ntype MobileInput 12345\ntap MobileSubmitButton\nwait-idle\n"
                       "expect-toast " + genericFailure + "\n"
                       "expect-text UserNumber +966501234567\nexpect-hidden MobileForm\n"
                       "tap MobileEditButton\ntype MobileInput +966509998877\ntap MobileSubmitButton\nwait-idle\n"
                       "expect-toast " + numberChanged + "\n"
                       "expect-screen Profile\nexpect-text UserNumber +966509998877\n",
                   folder.Path() / "number-phone");
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    auto changes = run.Requests("/api/profile/change");
    ASSERT_EQ(changes.size(), 2u);
    // Unlike the WhatsApp panel, whose request carries the country in `cc`.
    for (const auto& change : changes) EXPECT_EQ(FormOf(change).count("cc"), 0u) << "the mobile form sends no country";
    auto after = FindUser(Database(), "fb-1003");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->mobile, "+966509998877");
}

// With `mobilePlatform` off, a push token and an invitation link are offered but must leave no
// setting behind. The share text is still requested exactly once, so the setting does not silence
// the app's other traffic.
TEST_F(ProfileRoad, OffMobileNothingArrivesButTheShareTextIsFetched) {
    auto run = Run("off-mobile",
                   "push-token tok-off-2b7c91\n"
                   "open-link https://college-demo.page.link/?link=http://college-demo.example?iby=1&apn=college.velmora.app\n"
                   "wait-idle 5\n"
                   "expect-setting firebase.token \"\"\n"
                   "expect-setting rfb none\n",
                   folder.Path() / "off-mobile-phone", {"--set", "mobilePlatform=false"});
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    EXPECT_EQ(run.Requests("/api/college/sharttext").size(), 1u);
    EXPECT_TRUE(run.OfKind("push").empty());
    // A dynamic link record may still appear in the trace, but without an address in it.
    for (const auto& r : run.OfKind("dynamic_link")) EXPECT_FALSE(r.contains("url")) << "nothing delivered: " << r.dump();
}

}  // namespace
