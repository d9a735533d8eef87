#include "server/routes/ListReplyCache.h"
#include "tests/server/ServerFixture.h"

#include <thread>

namespace {

// A list is built once per catalogue version, and the version is read from the database
// at most once a second however many replies go out.
TEST(ListReplyCacheTest, BuildsOncePerVersionAndReadsTheVersionOnceASecond)
{
    ListReplyCache::Clock::time_point now {};
    ListReplyCache cache([&now] { return now; });
    int64_t version = 1;
    int versionReads = 0, builds = 0;
    auto readVersion = [&] {
        ++versionReads;
        return version;
    };
    auto build = [&] {
        ++builds;
        return std::string(600, 'a') + std::to_string(version);
    };
    for (int i = 0; i < 50; ++i)
        cache.Get("featured_courses", readVersion, build);
    EXPECT_EQ(versionReads, 1);
    EXPECT_EQ(builds, 1);
    // A large reply is kept compressed too.
    EXPECT_FALSE(cache.Get("featured_courses", readVersion, build)->gzip.empty());

    // Another list has a reply of its own.
    EXPECT_EQ(cache.Get("new_courses", readVersion, build)->body.back(), '1');
    EXPECT_EQ(builds, 2);

    // A change within the second is not seen yet; after it, it is, and each list is built again.
    version = 2;
    now += std::chrono::milliseconds(500);
    EXPECT_EQ(cache.Get("featured_courses", readVersion, build)->body.back(), '1');
    now += std::chrono::milliseconds(600);
    EXPECT_EQ(cache.Get("featured_courses", readVersion, build)->body.back(), '2');
    EXPECT_EQ(cache.Get("new_courses", readVersion, build)->body.back(), '2');
    EXPECT_EQ(versionReads, 2);
    EXPECT_EQ(builds, 4);
}

class ListReplyServerTest : public ServerFixture { };

std::set<int64_t> IdsOf(const nlohmann::json& reply)
{
    std::set<int64_t> ids;
    for (const auto& course : reply["data"])
        ids.insert(course["id"].get<int64_t>());
    return ids;
}

// A course made featured by another writer of the database (another process, say) is in
// the list within a second; compressed and plain replies carry the same list; a sale
// leaves the kept list alone.
TEST_F(ListReplyServerTest, KeptListsFollowTheDatabaseWithinASecond)
{
    const auto before = IdsOf(Get("/api/college/featured_courses"));
    ASSERT_FALSE(before.empty());
    int64_t notFeatured = 0;
    {
        auto db = OpenDatabase();
        auto find = db->Prepare("SELECT id FROM courses WHERE featured = 0 ORDER BY id LIMIT 1");
        ASSERT_TRUE(find.Step());
        notFeatured = find.Int(0);
        db->Prepare("UPDATE courses SET sales = sales + 5 WHERE id = ?").Bind(1, notFeatured).Run();
        db->Prepare("UPDATE courses SET featured = 1 WHERE id = ?").Bind(1, notFeatured).Run();
    }
    std::this_thread::sleep_for(ListReplyCache::versionLifetime + std::chrono::milliseconds(100));
    auto expected = before;
    expected.insert(notFeatured);
    httplib::Client client(server->BaseUrl());
    for (const char* encoding : {"gzip", "identity"}) {
        SCOPED_TRACE(encoding);
        auto reply = client.Get("/api/college/featured_courses", {{"Accept-Encoding", encoding}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->get_header_value("Content-Encoding"), std::string(encoding) == "gzip" ? "gzip" : "");
        EXPECT_EQ(reply->get_header_value("Vary"), "Accept-Encoding");
        EXPECT_EQ(IdsOf(Json(reply)), expected);
    }
}

} // namespace
