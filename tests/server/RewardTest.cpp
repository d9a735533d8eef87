#include "server/store/Migrations.h"
#include "tests/server/ServerFixture.h"

#include <thread>
#include <vector>

namespace {

class RewardTest : public ServerFixture {
protected:
    // Returns the user id the reward route needs; the session is handed out only when the caller
    // wants to read the balance later.
    int64_t NewUserId(const std::string& sub, std::string* session = nullptr) const
    {
        const std::string s = SignIn("facebook", sub);
        if (session) {
            *session = s;
        }
        return Profile(s)["uid"].get<int64_t>();
    }

    int64_t Count(const std::string& sql) const
    {
        auto db = OpenDatabase();
        auto read = db->Prepare(sql);
        // -1 means that the query gave no row, which keeps it apart from a real count of zero.
        return read.Step() ? read.Int(0) : -1;
    }

    // Writes the balance directly, so it can be put near the limit without adding reward rows that
    // would disturb the counts.
    void SetPoints(int64_t uid, int64_t points) const
    {
        OpenDatabase()->Prepare("UPDATE users SET points = ? WHERE id = ?").Bind(1, points).Bind(2, uid).Run();
    }
};

TEST_F(RewardTest, ReplayedTransactionCreditsOnceAndAnswersTheBalance)
{
    std::string session;
    const int64_t uid = NewUserId("fb-replay", &session);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The same id three times: each round answers 200 with a balance of 50, where a credited
        // replay would give 100 in the second round.
        auto reply = Reward(uid, 50, rewardSecret, "tx-same");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(Json(reply)["message"], "Success");
        EXPECT_EQ(Json(reply)["points"], 50);
    }
    EXPECT_EQ(Points(session), 50);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rewards WHERE tid = 'tx-same'"), 1);

    // The id is unique per source: another network may use the same id.
    auto client = Client();
    // Posted by hand because the fixture's Reward always sends "test" as the source. The 5 points
    // come on top of the 50.
    auto other = client.Post("/demo/reward", {{"X-Demo-Secret", rewardSecret}},
        httplib::Params {{"uid", std::to_string(uid)}, {"points", "5"}, {"source", "ads"}, {"tid", "tx-same"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(Json(other)["points"], 55);
}

TEST_F(RewardTest, BalanceNeverPassesThirtyTwoBits)
{
    std::string session;
    const int64_t uid = NewUserId("fb-rich", &session);
    struct Case {
        const char* name;
        int64_t before;
        int64_t points;
        int status;
        int64_t after;
    };
    // The limit is the largest signed 32-bit number. From 2147483547, adding 100 lands on it and
    // is accepted, while adding 101 is refused and leaves the balance as it was.
    const std::vector<Case> cases = {
        {"lands exactly on the largest balance", 2147483647 - 100, 100, 200, 2147483647},
        {"one above it", 2147483647 - 100, 101, 422, 2147483647 - 100},
        {"already at the largest", 2147483647, 1, 422, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPoints(uid, c.before);
        const int64_t rowsBefore = Count("SELECT COUNT(*) FROM rewards");
        // Each call gets a fresh transaction id, so a refusal comes from the limit and no case is
        // taken for a replay.
        auto reply = Reward(uid, c.points);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        const auto body = Json(reply);
        ASSERT_TRUE(body["message"].is_string());
        if (c.status != 200) {
            // Says that these points cannot be added to the balance.
            EXPECT_EQ(body["message"], "لا يمكن إضافة هذه النقاط إلى رصيدك");
            EXPECT_EQ(Count("SELECT COUNT(*) FROM rewards"), rowsBefore) << "a refused reward leaves no row";
        }
        EXPECT_EQ(Points(session), c.after);
        // The user can still sign in: the profile's points read as 32 bits.
        EXPECT_FALSE(SignIn("facebook", "fb-rich").empty());
    }
}

TEST_F(RewardTest, FiftyParallelRewardsAllCount)
{
    std::string session;
    const int64_t uid = NewUserId("fb-parallel", &session);
    constexpr int callbacks = 50;
    std::vector<int> statuses(callbacks, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < callbacks; ++i) {
        threads.emplace_back([&, i] {
            // Every tenth callback is a replay of the one before it.
            const std::string tid = "par-" + std::to_string(i % 10 == 9 ? i - 1 : i);
            auto reply = Reward(uid, 2, rewardSecret, tid);
            statuses[static_cast<size_t>(i)] = reply ? reply->status : -1;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int status : statuses) {
        // A replay answers 200 like the original, even when both arrive together; -1 would mean
        // that no reply came.
        EXPECT_EQ(status, 200);
    }
    EXPECT_EQ(Points(session), 2 * 45);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rewards WHERE tid LIKE 'par-%'"), 45);
}

class RewardMigrationTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // Turn the fresh database into one of the first schema: no transaction ids.
        server.reset();
        {
            auto db = OpenDatabase();
            db->Exec("DROP INDEX rewards_source_tid");
            db->Exec("CREATE TABLE rewards_v1 (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), "
                     "points INTEGER NOT NULL, source TEXT NOT NULL, created_at INTEGER NOT NULL)");
            db->Exec("DROP TABLE rewards");
            db->Exec("ALTER TABLE rewards_v1 RENAME TO rewards");
            // The old rows need existing users because of the foreign key; the test expects both
            // of them to survive.
            db->Exec("INSERT INTO rewards (user_id, points, source, created_at) SELECT id, 5, 'old', 1 FROM users LIMIT 2");
            // The recorded version decides which migrations run at the next start, so it has to
            // match the old tables.
            db->Exec("UPDATE meta SET value = '1' WHERE key = 'schema'");
        }
        StartServer();
    }
};

TEST_F(RewardMigrationTest, OldDatabaseGainsTransactionIdsAndKeepsItsRewards)
{
    auto db = OpenDatabase();
    auto schema = db->Prepare("SELECT value FROM meta WHERE key = 'schema'");
    ASSERT_TRUE(schema.Step());
    EXPECT_EQ(schema.Text(0), std::to_string(Migrations::CurrentVersion()));
    // Rows from before the migration must have been given a transaction id as well.
    auto old = db->Prepare("SELECT COUNT(*) FROM rewards WHERE source = 'old' AND tid IS NOT NULL");
    ASSERT_TRUE(old.Step());
    EXPECT_EQ(old.Int(0), 2);

    std::string session = SignIn("facebook", "fb-migrated");
    const int64_t uid = Profile(session)["uid"].get<int64_t>();
    ASSERT_TRUE(Reward(uid, 7, rewardSecret, "after-migration"));
    ASSERT_TRUE(Reward(uid, 7, rewardSecret, "after-migration"));
    // Two rewards with one id leave 7 points, not 14, so duplicates are detected on the migrated
    // table too.
    EXPECT_EQ(Points(session), 7);
}

} // namespace
