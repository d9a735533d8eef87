// Every statement the store runs for a route reads only its rows through an index:
// checked with SQLite's own query plans on a catalogue large enough to matter.

#include "server/store/CourseStore.h"
#include "server/store/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <unistd.h>

namespace {

// One row of a query plan together with the statement it belongs to, so that a failure can name
// the SQL.
struct PlanStep {
    std::string sql;
    std::string detail;
};

class QueryPlanTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folders.
        folder = std::filesystem::temp_directory_path() / ("college-plan-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        database = std::make_unique<Database>((folder / "college.db").string());
        auto failure = database->Open(SeedSize {12000, 40});
        ASSERT_FALSE(failure) << *failure;
        store = std::make_unique<CourseStore>(*database);
        // Set only after Open, so the statements that create and fill the database are not
        // collected.
        database->ObserveStatements([this](const std::string& sql) { seen.insert(sql); });
    }
    void TearDown() override
    {
        // The store was built on the database object, so it goes first.
        store.reset();
        database.reset();
        std::filesystem::remove_all(folder);
    }

    std::vector<PlanStep> Plans()
    {
        // Collecting stops first; otherwise the EXPLAIN statements prepared below could be added
        // to the set while it is being walked.
        database->ObserveStatements({});
        std::vector<PlanStep> steps;
        auto connection = database->Acquire();
        for (const std::string& sql : seen) {
            // SQLite plans a statement without running it, so the parameters can stay unbound.
            // Column 3 of each plan row holds the readable description.
            auto plan = connection->Prepare("EXPLAIN QUERY PLAN " + sql);
            while (plan.Step())
                steps.push_back({ sql, plan.Text(3) });
        }
        return steps;
    }

    std::filesystem::path folder;
    std::unique_ptr<Database> database;
    std::unique_ptr<CourseStore> store;
    std::set<std::string> seen;
};

TEST_F(QueryPlanTest, ListRoutesAndPurchasesScanNoTableAndListsNeedNoSorting)
{
    // The routes' reads: the home lists, topics, a topic's courses, a course and its
    // lessons, a user's courses and lessons, a purchase, and a sign-in with its session.
    EXPECT_FALSE(store->ListCourses(CourseStore::CourseList::featured).empty());
    EXPECT_FALSE(store->ListCourses(CourseStore::CourseList::topSelling).empty());
    EXPECT_FALSE(store->ListCourses(CourseStore::CourseList::recent).empty());
    EXPECT_FALSE(store->Topics().empty());
    EXPECT_FALSE(store->TopicCourses(2).empty());
    EXPECT_TRUE(store->FindCourse(7));
    EXPECT_FALSE(store->CourseLessons(7).empty());
    // Called for their SQL alone; the results may be empty, so they are not checked.
    store->UserCourses(1);
    store->UserCourseLessons(1, 1);
    store->PurchaseLesson(1, 3, 1800000000);
    CourseStore::LoginDetails newcomer {"google", "plan-newcomer", "", "", std::nullopt, std::nullopt, std::nullopt};
    store->SignIn(newcomer, 1800000000);
    // Signing in a second time covers the path of an existing user, after the first call covered
    // that of a new one.
    EXPECT_TRUE(store->UserForSession(store->SignIn(newcomer, 1800000001), 1800000001));
    // Without this, a broken observer would leave nothing to explain and the loop below would pass
    // without checking anything.
    ASSERT_GE(seen.size(), 10u);

    // Must match the whole detail: "SCAN c" is a full table scan, while "SCAN c USING INDEX x"
    // goes through an index and is accepted.
    const std::regex fullScan(R"(^SCAN (\w+)$)");
    // Picks out the list statements by table and filter column: "FROM courses c WHERE c.featured"
    // matches, a lookup by "c.id" does not. Only these must get their order from an index; other
    // statements may sort.
    const std::regex listSql(R"(FROM (courses|lessons|topics) \w+ (WHERE \w+\.(featured|top_selling|is_new|topic_id|course_id) |ORDER))");
    for (const PlanStep& step : Plans()) {
        SCOPED_TRACE(step.sql);
        std::smatch table;
        EXPECT_FALSE(std::regex_match(step.detail, table, fullScan)) << "reads the whole of " << table[1] << ": " << step.detail;
        if (std::regex_search(step.sql, listSql)) {
            EXPECT_EQ(step.detail.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << step.detail;
        }
    }
}

} // namespace
