/*
 * Tests how sessions end, by age and by number per user, through sign-ins and profile requests.
 * The server takes its time from a clock that adds an offset the tests move, so an hour passes
 * without waiting. The profile reply then tells whether a session still holds.
 */
#include "tests/server/ServerFixture.h"

namespace {

class SessionLifetimeTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.config.sessionLifetimeSeconds = 3600;
        settings.config.maxSessionsPerUser = 3;
        // Reads the offset at each call, so a test can move the time while the server runs.
        settings.clock = [this] { return Now() + offset.load(); };
    }

    std::pair<int, std::string> ProfileReply(const std::string& session) const
    {
        auto client = Client();
        auto result = client.Get("/api/profile", Bearer(session));
        // Status 0 marks a request that got no reply, so it can't pass for 200 or 401.
        return result ? std::pair {result->status, result->body} : std::pair {0, std::string()};
    }

    std::atomic<int64_t> offset {0};
};

} // namespace

TEST_F(SessionLifetimeTest, AnExpiredSessionIsRefusedLikeAWrongOne)
{
    const std::string session = SignIn("facebook", "ageing");
    offset = 3599;
    EXPECT_EQ(ProfileReply(session).first, 200);
    // The lifetime is 3600 s, so 3599 is the last second accepted and 3600 is already too old.
    offset = 3600;
    const auto expired = ProfileReply(session);
    const auto wrong = ProfileReply(std::string(64, 'a'));
    EXPECT_EQ(expired.first, 401);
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
    // Five sign-ins under a limit of 3 push out sessions 0 and 1.
    const int expected[] = {401, 401, 200, 200, 200};
    for (size_t i = 0; i < sessions.size(); ++i) {
        EXPECT_EQ(ProfileReply(sessions[i]).first, expected[i]) << "session " << i;
    }
    EXPECT_EQ(ProfileReply(otherUser).first, 200);
    auto database = OpenDatabase();
    auto count = database->Prepare("SELECT COUNT(*) FROM sessions");
    ASSERT_TRUE(count.Step());
    // Three kept sessions plus the other user's one: the pushed-out rows are deleted, not just
    // refused.
    EXPECT_EQ(count.Int(0), 4);
}
