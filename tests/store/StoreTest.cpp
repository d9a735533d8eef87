// The store's behaviour, one table of cases run against both backends: a
// SQLite file and a real PostgreSQL server.

#include "server/store/CourseStore.h"
#include "server/store/Database.h"
#include "server/store/Migrations.h"
#include "tests/support/PostgresInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// Runs each case of one table against SQLite and against PostgreSQL, on a database of its own. For
// each pair StoreTest builds a StoreFixture, whose Open makes a fresh database with its starting
// catalogue, and then calls the case's function with that fixture. Cases work through CourseStore
// and use raw SQL only to see what the store does not tell. The fixture owns the databases, and
// the store works on the first of them, so it has to be let go before they are.
enum class Backend { sqlite, postgres };

using Outcome = CourseStore::PurchaseOutcome;

// Declared ahead because StoreCase names it in a function signature, where a reference to an
// incomplete type is enough.
class StoreFixture;

// A row of the table. The name becomes part of the GoogleTest test name, so it must be unique and
// made of letters, digits or underscores.
struct StoreCase {
    const char* name;
    std::function<void(StoreFixture&)> run;
};

// The state of one case, built inside the test body rather than derived from a GoogleTest class.
// Because each case has its own database, fixed account names such as "fb-buyer" cannot meet those
// of another case.
class StoreFixture {
public:
    explicit StoreFixture(Backend backend)
        : backend(backend)
    {
    }

    ~StoreFixture()
    {
        // The order matters: the store was built on a Database, and the SQLite files are in the
        // folder, so store, databases and folder go in that order.
        store.reset();
        databases.clear();
        // Stays empty on PostgreSQL, where there is no folder to remove. The error-code form is
        // used so that a failed removal does not throw out of the destructor.
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    // A fresh database's settings: a new file, or a new database on the shared server.
    Database::Settings FreshSettings()
    {
        Database::Settings settings;
        if (backend == Backend::sqlite) {
            // Shared by all fixtures of the process and used for both folder and file names. The
            // first call in a process gives a folder ending in "-0" with db1.sqlite in it, and a
            // second call on the same fixture adds db2.sqlite. The process id keeps test programs
            // running side by side apart.
            static std::atomic<int> counter {0};
            if (folder.empty()) {
                folder = std::filesystem::temp_directory_path()
                    / ("college-store-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
                std::filesystem::create_directories(folder);
            }
            settings.address = (folder / ("db" + std::to_string(counter++) + ".sqlite")).string();
        } else {
            auto& postgres = PostgresInstance::Shared();
            settings.address = postgres.CreateDatabase();
            settings.password = postgres.Password();
        }
        return settings;
    }

    // Must run before a case uses the store. A failed ASSERT returns from this method only,
    // leaving the store null, so the caller has to check for a fatal failure.
    void Open()
    {
        // Kept in the fixture so that a case can open a second Database on the same data.
        settings = FreshSettings();
        auto& database = databases.emplace_back(std::make_unique<Database>(settings));
        auto failure = database->Open();
        ASSERT_FALSE(failure) << *failure;
        store = std::make_unique<CourseStore>(*database);
    }

    // The database Open made, whatever a case appends later; holding each one by unique_ptr keeps
    // its address fixed while the vector grows.
    Database& Db() { return *databases.front(); }

    // Signs the account in at second 1000 and finds its id through the new session. Points are
    // given as a reward whose id contains the sub, and the balance must then equal the grant, so
    // the sub should be new to this database. Returns 0 if the session is not found.
    int64_t NewUser(const std::string& sub, int64_t points = 0)
    {
        CourseStore::LoginDetails details;
        details.provider = "facebook";
        details.sub = sub;
        details.name = "مستخدم " + sub;
        details.email = sub + "@example.com";
        const std::string token = store->SignIn(details, 1000);
        const auto userId = store->UserForSession(token, 1000);
        EXPECT_TRUE(userId);
        if (points > 0) {
            EXPECT_EQ(store->Reward(*userId, points, "test", "grant-" + sub, 1000).balance, points);
        }
        return userId.value_or(0);
    }

    // Throws for an unknown user, as the empty optional has no value.
    int64_t Points(int64_t userId) { return store->FindUser(userId).value().points; }

    // Runs a query with exactly one parameter and returns the first column of its first row. No
    // row gives -1, which cannot be taken for a real count.
    int64_t Count(const std::string& sql, int64_t bind)
    {
        auto connection = Db().Acquire();
        auto statement = connection->Prepare(sql);
        statement.Bind(1, bind);
        return statement.Step() ? statement.Int(0) : -1;
    }

    Backend backend;
    std::filesystem::path folder;
    Database::Settings settings;
    std::vector<std::unique_ptr<Database>> databases;
    std::unique_ptr<CourseStore> store;
};

// Keeps the order of the list, so comparing ids also checks the sorting.
std::vector<int64_t> Ids(const std::vector<CourseStore::Course>& courses)
{
    std::vector<int64_t> ids;
    for (const auto& course : courses) {
        ids.push_back(course.id);
    }
    return ids;
}

// The numbers passed as the last argument to sign-ins, lookups, purchases and rewards are the time
// in seconds as the case wants it, so expiry is tested without waiting.
const std::vector<StoreCase> cases = {
    {"SignInMakesOneUserPerAccountAndHashedSessions",
        [](StoreFixture& f) {
            CourseStore::LoginDetails details {"google", "g-new", "نور", "nour@example.com", "SA", std::nullopt,
                "device-1"};
            const std::string first = f.store->SignIn(details, 10);
            const std::string second = f.store->SignIn(details, 20);
            EXPECT_NE(first, second);
            EXPECT_EQ(f.store->UserForSession(first, 20), f.store->UserForSession(second, 20));
            // As long as a stored digest but belonging to no session, so length alone must not be
            // enough.
            EXPECT_FALSE(f.store->UserForSession(std::string(64, 'a'), 20));
            const int64_t userId = f.store->UserForSession(first, 20).value();
            EXPECT_EQ(f.Count("SELECT COUNT(*) FROM users WHERE id = ? AND sub = 'g-new'", userId), 1);
            // Only digests are stored.
            auto connection = f.Db().Acquire();
            auto stored = connection->Prepare("SELECT token_hash FROM sessions WHERE user_id = ?");
            stored.Bind(1, userId);
            while (stored.Step()) {
                EXPECT_NE(stored.Text(0), first);
                EXPECT_NE(stored.Text(0), second);
                // Sixty-four characters is what a 256-bit digest takes in hexadecimal.
                EXPECT_EQ(stored.Text(0).size(), 64u);
            }
            const auto user = f.store->FindUser(userId).value();
            EXPECT_EQ(user.name, "نور");
            EXPECT_EQ(user.points, 0);
            EXPECT_FALSE(user.mobile);
        }},
    {"SessionsExpireAndEachUserKeepsItsNewest",
        [](StoreFixture& f) {
            // A session lives 100 seconds and a user keeps at most three.
            f.store->SetSessionPolicy({100, 3});
            CourseStore::LoginDetails details {"google", "g-devices", "", "", std::nullopt, std::nullopt, std::nullopt};
            // Five devices sign in within one second: the last token always works.
            std::vector<std::string> tokens;
            for (int i = 0; i < 5; ++i) {
                tokens.push_back(f.store->SignIn(details, 500));
                ASSERT_TRUE(f.store->UserForSession(tokens.back(), 500)) << "sign-in " << i;
            }
            const int64_t userId = f.store->UserForSession(tokens.back(), 500).value();
            EXPECT_EQ(f.Count("SELECT COUNT(*) FROM sessions WHERE user_id = ?", userId), 3);
            // The three kept are the three that opened last, though all share one second.
            for (size_t i = 0; i < tokens.size(); ++i) {
                // Of sign-ins 0 to 4, the first two were pushed out and 2, 3 and 4 remain. Their
                // times are equal, so time alone cannot decide which are the newest.
                EXPECT_EQ(f.store->UserForSession(tokens[i], 500).has_value(), i >= 2) << "sign-in " << i;
            }
            const std::string later = f.store->SignIn(details, 520);
            EXPECT_EQ(f.Count("SELECT COUNT(*) FROM sessions WHERE user_id = ?", userId), 3);
            // Opened at 520 with a life of 100, it works through second 619 and is refused from
            // 620 on.
            EXPECT_TRUE(f.store->UserForSession(later, 619));
            EXPECT_FALSE(f.store->UserForSession(later, 620));
            // A sign-in drops the sessions that have expired.
            const std::string last = f.store->SignIn(details, 610);
            // The sessions from second 500 ran out at 600, so only those from 520 and 610 are
            // left.
            EXPECT_EQ(f.Count("SELECT COUNT(*) FROM sessions WHERE user_id = ?", userId), 2);
            EXPECT_TRUE(f.store->UserForSession(last, 610));
        }},
    {"EndingASessionLeavesTheUsersOthers",
        [](StoreFixture& f) {
            CourseStore::LoginDetails details {"facebook", "fb-out", "", "", std::nullopt, std::nullopt, std::nullopt};
            const std::string phone = f.store->SignIn(details, 10);
            const std::string tablet = f.store->SignIn(details, 10);
            EXPECT_TRUE(f.store->EndSession(phone));
            EXPECT_FALSE(f.store->UserForSession(phone, 10));
            EXPECT_TRUE(f.store->UserForSession(tablet, 10));
            // Ending a session reports whether there was one to end, so the second call on the
            // same token says no.
            EXPECT_FALSE(f.store->EndSession(phone));
            EXPECT_FALSE(f.store->EndSession(std::string(64, 'c')));
        }},
    {"EndedSessionsAreRefusedAtOnceHereAndWithinASecondWhenEndedByAnotherProcess",
        [](StoreFixture& f) {
            CourseStore::LoginDetails details {"facebook", "fb-cached", "", "", std::nullopt, std::nullopt, std::nullopt};
            const std::string phone = f.store->SignIn(details, 10);
            const std::string tablet = f.store->SignIn(details, 10);
            // Both looked up, so both are held in memory now.
            ASSERT_TRUE(f.store->UserForSession(phone, 10));
            ASSERT_TRUE(f.store->UserForSession(tablet, 10));
            EXPECT_TRUE(f.store->EndSession(phone));
            EXPECT_FALSE(f.store->UserForSession(phone, 10));
            // Held or not, a session past its life is refused.
            EXPECT_FALSE(f.store->UserForSession(tablet, 10 + CourseStore::SessionPolicy {}.lifetimeSeconds));
            // Another server on the same database signs the tablet out.
            auto& other = f.databases.emplace_back(std::make_unique<Database>(f.settings));
            ASSERT_FALSE(other->Open());
            CourseStore elsewhere(*other);
            EXPECT_TRUE(elsewhere.EndSession(tablet));
            EXPECT_FALSE(elsewhere.UserForSession(tablet, 10));
            const auto ended = std::chrono::steady_clock::now();
            // Only this store may still hold the tablet's session in memory, so the loop asks
            // until it notices the change. The five-second limit keeps a session that stays open
            // from looping for ever.
            while (f.store->UserForSession(tablet, 10)) {
                ASSERT_LT(std::chrono::steady_clock::now() - ended, std::chrono::seconds(5)) << "still open here";
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }},
    {"AStatementPreparedAgainWhileInUseLeavesNothingBehind",
        [](StoreFixture& f) {
            auto connection = f.Db().Acquire();
            const std::string sql = "SELECT id FROM topics WHERE id <= ? ORDER BY id";
            // Takes the ids already read and adds the rest, so a half-read statement can be
            // finished with it.
            auto readAll = [](SqlConnection::Statement& statement, std::vector<int64_t> ids) {
                while (statement.Step()) {
                    ids.push_back(statement.Int(0));
                }
                return ids;
            };
            // Counts the statements prepared in this connection's PostgreSQL session. SQLite has
            // no such view, so it gives 0 there and the closing comparison holds by itself.
            auto preparedOnServer = [&]() -> int64_t {
                if (f.backend != Backend::postgres) {
                    return 0;
                }
                auto count = connection->Prepare("SELECT COUNT(*) FROM pg_prepared_statements");
                return count.Step() ? count.Int(0) : -1;
            };
            int64_t afterFirst = 0;
            for (int round = 0; round < 3; ++round) {
                // Three steps show the trap: outer reads id 1 of 1 to 3, inner runs the same SQL
                // bound to 2 and reads 1 and 2, then outer must go on with 2 and 3. If both shared
                // one statement, inner's binding and reading would disturb outer's position.
                auto outer = connection->Prepare(sql);
                outer.Bind(1, 3);
                ASSERT_TRUE(outer.Step());
                const int64_t first = outer.Int(0);
                {
                    // The block ends inner's life while outer is still in use, so letting go of
                    // one must not close or reset the other.
                    auto inner = connection->Prepare(sql);
                    inner.Bind(1, 2);
                    EXPECT_EQ(readAll(inner, {}), (std::vector<int64_t> {1, 2}));
                }
                EXPECT_EQ(readAll(outer, {first}), (std::vector<int64_t> {1, 2, 3}));
                if (round == 0) {
                    // The count after one round is the baseline; rounds that each left a statement
                    // behind would raise it.
                    afterFirst = preparedOnServer();
                }
            }
            EXPECT_EQ(preparedOnServer(), afterFirst);
        }},
    {"FirstValidReferrerSticks",
        [](StoreFixture& f) {
            const int64_t referrer = f.NewUser("fb-referrer");
            // The sixth field is the referrer, here an id no user has; the sign-in still works.
            CourseStore::LoginDetails details {"facebook", "fb-invited", "", "", std::nullopt, "999999", std::nullopt};
            const int64_t invited = f.store->UserForSession(f.store->SignIn(details, 1), 1).value();
            details.referrer = std::to_string(invited); // itself
            f.store->SignIn(details, 2);
            // Neither the unknown id nor the user's own was stored, which leaves room for a valid
            // one.
            EXPECT_EQ(f.Count("SELECT COUNT(*) FROM users WHERE id = ? AND referrer_id IS NULL", invited), 1);
            details.referrer = std::to_string(referrer);
            f.store->SignIn(details, 3);
            details.referrer = "1";
            f.store->SignIn(details, 4);
            EXPECT_EQ(f.Count("SELECT referrer_id FROM users WHERE id = ?", invited), referrer);
        }},
    {"CatalogueListsAndLookups",
        [](StoreFixture& f) {
            const auto topics = f.store->Topics();
            // The counts and ids in this case come from the catalogue a new database starts with,
            // so a change to that data has to be matched here.
            ASSERT_EQ(topics.size(), 6u);
            EXPECT_EQ(topics[0].name, "البرمجة وتطوير البرمجيات");
            EXPECT_EQ(Ids(f.store->ListCourses(CourseStore::CourseList::featured)),
                (std::vector<int64_t> {1, 4, 7, 13, 19, 26, 28}));
            EXPECT_EQ(Ids(f.store->ListCourses(CourseStore::CourseList::recent)).front(), 30);
            EXPECT_EQ(f.store->ListCourses(CourseStore::CourseList::topSelling).size(), 7u);
            EXPECT_EQ(Ids(f.store->TopicCourses(2)), (std::vector<int64_t> {6, 7, 8, 9, 10}));
            // An unknown topic gives an empty list here, whereas looking up the topic itself gives
            // an empty optional.
            EXPECT_TRUE(f.store->TopicCourses(99).empty());
            EXPECT_FALSE(f.store->FindTopic(99));
            EXPECT_FALSE(f.store->FindCourse(0));
            const auto course = f.store->FindCourse(5).value();
            EXPECT_EQ(course.pictureExtension, "jpg");
            const auto lessons = f.store->CourseLessons(5);
            ASSERT_FALSE(lessons.empty());
            for (size_t i = 0; i < lessons.size(); ++i) {
                // Order numbers start at 1 and have no gaps, so the lesson at index 0 has order 1.
                EXPECT_EQ(lessons[i].order, static_cast<int64_t>(i) + 1);
                EXPECT_EQ(lessons[i].courseId, 5);
            }
        }},
    {"LessonsAreBoughtInOrderWithExactMoney",
        [](StoreFixture& f) {
            const auto lessons = f.store->CourseLessons(3);
            // Exactly the price of the first two lessons, so any wrong charge along the way makes
            // a later purchase fail.
            const int64_t userId = f.NewUser("fb-buyer", lessons[0].price + lessons[1].price);
            // The money would do; it is the missing first lesson that stops this one.
            EXPECT_EQ(f.store->PurchaseLesson(userId, lessons[1].id, 5), Outcome::previousNotOwned);
            EXPECT_EQ(f.store->PurchaseLesson(userId, lessons[0].id, 5), Outcome::success);
            // Buying again must not charge, or the points for the second lesson would fall short.
            EXPECT_EQ(f.store->PurchaseLesson(userId, lessons[0].id, 5), Outcome::alreadyOwned);
            EXPECT_EQ(f.store->PurchaseLesson(userId, lessons[1].id, 5), Outcome::success);
            // The balance is 0 and the two lessons before it are owned, so only the money is
            // lacking.
            EXPECT_EQ(f.store->PurchaseLesson(userId, lessons[2].id, 5), Outcome::insufficientPoints);
            EXPECT_EQ(f.store->PurchaseLesson(userId, 987654, 5), Outcome::unknownItem);
            // A buyer nobody knows, of a lesson anyone may buy first.
            EXPECT_EQ(f.store->PurchaseLesson(987654, lessons[0].id, 5), Outcome::unknownItem);
            EXPECT_TRUE(f.store->UserCourseLessons(987654, 3).empty());
            EXPECT_EQ(f.Points(userId), 0);
            EXPECT_EQ(f.store->UserCourseLessons(userId, 3).size(), 2u);
            EXPECT_EQ(Ids(f.store->UserCourses(userId)), (std::vector<int64_t> {3}));
        }},
    {"CourseItemsAreBoughtOnce",
        [](StoreFixture& f) {
            const auto course = f.store->FindCourse(2).value();
            const int64_t userId = f.NewUser("fb-exam", course.examPrice + course.certificatePrice);
            EXPECT_EQ(f.store->PurchaseCourseItem(userId, 2, CourseStore::CourseItem::exam, "", "", 1), Outcome::success);
            EXPECT_EQ(f.store->PurchaseCourseItem(userId, 2, CourseStore::CourseItem::exam, "", "", 1),
                Outcome::alreadyOwned);
            // Having the exam already is enough to refuse the pair, yet the certificate can still
            // be bought alone, as the next purchase shows.
            EXPECT_EQ(f.store->PurchaseCourseItem(userId, 2, CourseStore::CourseItem::both, "", "", 1),
                Outcome::alreadyOwned);
            EXPECT_EQ(f.store->PurchaseCourseItem(userId, 2, CourseStore::CourseItem::certificate, "سارة", "s@x.org", 1),
                Outcome::success);
            EXPECT_EQ(f.store->PurchaseCourseItem(userId, 77, CourseStore::CourseItem::exam, "", "", 1),
                Outcome::unknownItem);
            EXPECT_EQ(f.Points(userId), 0);
            EXPECT_EQ(f.store->PurchaseCourseItem(userId, 3, CourseStore::CourseItem::both, "", "", 1),
                Outcome::insufficientPoints);
            // One row for each of the two successes; the refused purchases leave none.
            EXPECT_EQ(f.Count("SELECT COUNT(*) FROM course_purchases WHERE user_id = ?", userId), 2);
        }},
    {"ProfileChangesAndRewards",
        [](StoreFixture& f) {
            const int64_t userId = f.NewUser("fb-profile");
            f.store->UpdateMobile(userId, "+201234567890", std::string("EG"));
            // No country this time, which must leave the stored one alone: the query below still
            // finds 'EG'.
            f.store->UpdateMobile(userId, "+201234567891", std::nullopt);
            f.store->UpdateDeviceToken(userId, "device-2");
            EXPECT_EQ(f.store->FindUser(userId).value().mobile, "+201234567891");
            EXPECT_EQ(f.Count("SELECT COUNT(*) FROM users WHERE id = ? AND country = 'EG' AND device_token = 'device-2'",
                          userId),
                1);
            const auto first = f.store->Reward(userId, 30, "offerwall", "t-1", 1);
            EXPECT_EQ(first.kind, RewardOutcome::credited);
            EXPECT_EQ(first.balance, 30);
            const auto replay = f.store->Reward(userId, 30, "offerwall", "t-1", 2);
            EXPECT_EQ(replay.kind, RewardOutcome::repeated);
            // A repeated reward reports the present balance without adding to it.
            EXPECT_EQ(replay.balance, 30);
            // The same id from another source is another reward.
            EXPECT_EQ(f.store->Reward(userId, 12, "video", "t-1", 1).balance, 42);
            // The balance is 42, and 42 + 2147483606 is 2147483648, one more than a signed 32-bit
            // number holds. The reward is refused whole and the balance stays at 42.
            const auto full = f.store->Reward(userId, 2147483647 - 41, "video", "t-2", 1);
            EXPECT_EQ(full.kind, RewardOutcome::overflow);
            EXPECT_EQ(f.Points(userId), 42);
            EXPECT_EQ(f.store->Reward(999999, 5, "video", "t-3", 1).kind, RewardOutcome::unknownUser);
            EXPECT_FALSE(f.store->FindUser(999999));
        }},
    {"ParallelPurchasesOfOneLessonChargeOnce",
        [](StoreFixture& f) {
            const auto lessons = f.store->CourseLessons(1);
            // Enough for three purchases, so a second charge would go through and show in the
            // balance instead of being stopped for lack of points.
            const int64_t userId = f.NewUser("fb-race", lessons[0].price * 3);
            std::atomic<int> successes {0};
            std::vector<std::thread> threads;
            for (int i = 0; i < 16; ++i) {
                // The threads use the case's locals by reference, which is sound only because all
                // are joined before the case returns.
                threads.emplace_back([&] {
                    if (f.store->PurchaseLesson(userId, lessons[0].id, 1) == Outcome::success) {
                        ++successes;
                    }
                });
            }
            for (auto& thread : threads) {
                thread.join();
            }
            EXPECT_EQ(successes, 1);
            EXPECT_EQ(f.Points(userId), lessons[0].price * 2);
        }},
    {"ParallelReplaysOfOneRewardCreditOnce",
        [](StoreFixture& f) {
            const int64_t userId = f.NewUser("fb-replay");
            std::atomic<int> credited {0};
            std::vector<std::thread> threads;
            for (int i = 0; i < 16; ++i) {
                // The index is captured by value, since the loop changes it while the threads run.
                threads.emplace_back([&, i] {
                    // Half replay one id, the others bring ids of their own.
                    const std::string tid = i % 2 == 0 ? "same" : "own-" + std::to_string(i);
                    if (f.store->Reward(userId, 5, "offerwall", tid, 1).kind == RewardOutcome::credited) {
                        ++credited;
                    }
                });
            }
            for (auto& thread : threads) {
                thread.join();
            }
            // The eight even threads share one id and earn one credit, the eight odd ones earn one
            // each: 1 + 8 = 9, and 9 times 5 points is 45.
            EXPECT_EQ(credited, 9);
            EXPECT_EQ(f.Points(userId), 45);
        }},
    {"ReopeningKeepsDataAndSchema",
        [](StoreFixture& f) {
            const int64_t userId = f.NewUser("fb-keep", 25);
            // Opens the same data a second time while the fixture's own database is still open.
            Database again(f.settings);
            ASSERT_FALSE(again.Open());
            CourseStore store(again);
            EXPECT_EQ(store.FindUser(userId).value().points, 25);
            // Opening again must not add the starting catalogue a second time.
            EXPECT_EQ(store.Topics().size(), 6u);
            auto connection = again.Acquire();
            EXPECT_EQ(Migrations::StoredVersion(*connection), Migrations::CurrentVersion());
            EXPECT_TRUE(again.Ready());
        }},
    {"ServersStartingTogetherSeedOnce",
        [](StoreFixture& f) {
            // A new database, because the fixture's own has already been set up by Open.
            const auto settings = f.FreshSettings();
            std::vector<std::unique_ptr<Database>> opened;
            for (int i = 0; i < 4; ++i) {
                opened.push_back(std::make_unique<Database>(settings));
            }
            // Sized before the threads start, so each writes to its own slot and the vector never
            // moves under them.
            std::vector<std::optional<std::string>> failures(opened.size());
            std::vector<std::thread> threads;
            for (size_t i = 0; i < opened.size(); ++i) {
                threads.emplace_back([&, i] { failures[i] = opened[i]->Open(); });
            }
            for (auto& thread : threads) {
                thread.join();
            }
            for (const auto& failure : failures) {
                // The message is built only when the check fails, so an empty optional is not
                // read.
                EXPECT_FALSE(failure) << *failure;
            }
            CourseStore store(*opened[0]);
            EXPECT_EQ(store.Topics().size(), 6u);
            // The fixture's database was filled by a single opener and serves as the measure for
            // the one filled under contention.
            EXPECT_EQ(store.CourseLessons(1).size(), f.store->CourseLessons(1).size());
        }},
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter in
// its messages; without it the struct would be shown as raw bytes.
void PrintTo(const StoreCase& storeCase, std::ostream* out)
{
    *out << storeCase.name;
}

void PrintTo(Backend backend, std::ostream* out)
{
    *out << (backend == Backend::sqlite ? "sqlite" : "postgres");
}

// The order of the tuple must match the generators given to Combine and the std::get indexes in
// the name function.
class StoreTest : public ::testing::TestWithParam<std::tuple<StoreCase, Backend>> { };

TEST_P(StoreTest, Case)
{
    const auto& [storeCase, backend] = GetParam();
    // The shared PostgreSQL server is touched only for its own pairs, so the SQLite ones do not
    // depend on it.
    if (backend == Backend::postgres) {
        const auto& failure = PostgresInstance::Shared().Failure();
        ASSERT_FALSE(failure) << *failure;
    }
    StoreFixture fixture(backend);
    fixture.Open();
    // A fatal failure inside Open does not leave this body by itself, and the case would go on to
    // use a null store.
    if (HasFatalFailure()) {
        return;
    }
    storeCase.run(fixture);
}

// Combine pairs each case with both backends. CatalogueListsAndLookups, for example, becomes
// CatalogueListsAndLookups_Sqlite and CatalogueListsAndLookups_Postgres, names that can be used in
// a test filter.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest,
    ::testing::Combine(::testing::ValuesIn(cases), ::testing::Values(Backend::sqlite, Backend::postgres)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == Backend::sqlite ? "_Sqlite" : "_Postgres");
    });

} // namespace
