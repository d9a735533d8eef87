/*
 * Runs the server with one-hour sessions and a cap of three per user, and checks when a token
 * stops opening the profile: through age, newer sign-ins of the same user, or sign-out. The
 * server's clock reads members of the fixture, so a test moves time by changing them instead of
 * waiting.
 */
#include "tests/server/ServerFixture.h"

namespace {

class SessionLifetimeTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.config.sessionLifetimeSeconds = 3600;
        settings.config.maxSessionsPerUser = 3;
        // Evaluated at each call, so a new offset takes effect without a restart. A non-zero
        // clockOverride wins and the offset is then ignored.
        settings.clock = [this] { return clockOverride ? clockOverride : Now() + offset.load(); };
    }

    std::pair<int, std::string> ProfileReply(const std::string& session) const
    {
        auto client = Client();
        auto result = client.Get("/api/profile", Bearer(session));
        // Status 0 marks a request that got no reply, so a lost connection cannot pass for a 401.
        return result ? std::pair {result->status, result->body} : std::pair {0, std::string()};
    }

    // Atomic because tests change it while the server is running and may be reading its clock.
    std::atomic<int64_t> offset {0};
    int64_t clockOverride = 0; // a clock that stands still when set
};

} // namespace

TEST_F(SessionLifetimeTest, AnExpiredSessionIsRefusedLikeAWrongOne)
{
    const std::string session = SignIn("facebook", "ageing");
    offset = 3599;
    EXPECT_EQ(ProfileReply(session).first, 200);
    offset = 3600;
    const auto expired = ProfileReply(session);
    const auto wrong = ProfileReply(std::string(64, 'a'));
    EXPECT_EQ(expired.first, 401);
    // Compares the body as well as the status, so a caller cannot tell an expired token from one
    // that never existed.
    EXPECT_EQ(expired, wrong);
}

TEST_F(SessionLifetimeTest, EachUserKeepsOnlyItsNewestSessions)
{
    std::vector<std::string> sessions;
    for (int i = 0; i < 5; ++i) {
        sessions.push_back(SignIn("google", "many-devices"));
        ++offset; // one second apart, so their order is plain
    }
    const std::string otherUser = SignIn("facebook", "someone-else");
    // With a cap of 3, the fourth sign-in pushes out session 0 and the fifth session 1.
    const int expected[] = {401, 401, 200, 200, 200};
    for (size_t i = 0; i < sessions.size(); ++i) {
        EXPECT_EQ(ProfileReply(sessions[i]).first, expected[i]) << "session " << i;
    }
    EXPECT_EQ(ProfileReply(otherUser).first, 200);
    auto database = OpenDatabase();
    auto count = database->Prepare("SELECT COUNT(*) FROM sessions");
    ASSERT_TRUE(count.Step());
    // Three rows of the first user and one of the other: sessions over the cap are deleted, not
    // just refused.
    EXPECT_EQ(count.Int(0), 4);
}

// Several sign-ins in one second: the cap still keeps the newest, in the order they opened.
TEST_F(SessionLifetimeTest, SessionsOfTheSameSecondAreKeptNewestFirst)
{
    const int64_t frozen = Now();
    offset = 0;
    // The server is gone before clockOverride is written, as that field is not atomic and the
    // clock callback reads it.
    server.reset();
    clockOverride = frozen;
    StartServer();
    std::vector<std::string> sessions;
    for (int i = 0; i < 12; ++i) {
        sessions.push_back(SignIn("facebook", "one-second"));
    }
    for (size_t i = 0; i < sessions.size(); ++i) {
        // Of 12 sessions, 9, 10 and 11 survive: 9 + 3 >= 12 holds, 8 + 3 does not.
        EXPECT_EQ(ProfileReply(sessions[i]).first, i + 3 >= sessions.size() ? 200 : 401) << "session " << i;
    }
}

// Sign-out ends the session on the server: the token opens nothing afterwards, other devices stay signed in.
TEST_F(SessionLifetimeTest, SignOutEndsOnlyThatSession)
{
    const std::string phone = SignIn("google", "two-devices");
    // The same account again; two sessions are under the cap, so only the sign-out can end one.
    const std::string tablet = SignIn("google", "two-devices");
    auto client = Client();
    auto logout = client.Post("/api/auth/logout", Bearer(phone), "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 200);
    EXPECT_EQ(Json(logout)["message"], "Success");
    EXPECT_EQ(ProfileReply(phone).first, 401);
    EXPECT_EQ(ProfileReply(tablet).first, 200);
    struct Case {
        std::string name;
        httplib::Headers headers;
    };
    const Case refused[] = {
        {"the same token again", Bearer(phone)},
        {"no token", {}},
        {"a token of no session", Bearer(std::string(64, 'b'))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        auto again = client.Post("/api/auth/logout", c.headers, "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 401);
    }
    EXPECT_EQ(ProfileReply(tablet).first, 200);
}
