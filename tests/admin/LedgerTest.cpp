// The points ledger on both backends: every change of a balance is a row written with
// it, the operator's grants and revokes, the history, the migration of a database from
// before the ledger, and `check` finding each kind of difference.

#include "tests/admin/OperatorFixture.h"

#include "server/store/CourseStore.h"
#include "server/store/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reads the stored points column and leaves the ledger aside, so a test can set it against
// LedgerSum and see the two drift apart.
int64_t Balance(OperatorFixture& f, int64_t user)
{
    return f.Number("SELECT points FROM users WHERE id = " + std::to_string(user));
}

// COALESCE turns the NULL that SUM gives for a user with no rows into 0, so an empty ledger reads
// as a balance of nothing.
int64_t LedgerSum(OperatorFixture& f, int64_t user)
{
    return f.Number("SELECT COALESCE(SUM(amount), 0) FROM points_ledger WHERE user_id = " + std::to_string(user));
}

// Signs in through the store itself, so the account gets the signup row the tests expect to find.
// The sub is what tells one account from another, so callers add the backend name to it. The
// session is looked up at the same second it was made.
int64_t NewUser(CourseStore& store, const std::string& sub)
{
    CourseStore::LoginDetails details;
    details.provider = "facebook";
    details.sub = sub;
    details.name = "مستخدم";
    details.email = sub + "@example.com";
    const std::string token = store.SignIn(details, 1800000000);
    return *store.UserForSession(token, 1800000000);
}

// Runs one user through a reward, two purchases, a grant and a revoke, and after that compares the
// stored balance, the sum of the rows and the printed history against one figure worked out from
// the prices.
TEST(Ledger, EveryChangeOfABalanceIsARowAndTheBalanceIsTheirSum)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        CourseStore store(*f.database);
        const int64_t user = NewUser(store, "ledger-" + std::string(BackendName(backend)));
        ASSERT_EQ(store.Reward(user, 500, "testnet", "t-1", 1800000001).kind, RewardOutcome::credited);
        // The same network and transaction id a second later must credit nothing, which is why
        // every figure below starts from 500 and not 1000.
        ASSERT_EQ(store.Reward(user, 500, "testnet", "t-1", 1800000002).kind, RewardOutcome::repeated);
        const int64_t lesson = f.Number("SELECT id FROM lessons WHERE course_id = 2 AND sort_order = 1");
        // Prices are read from the database, so the expected figures follow the course data. The
        // 500 points have to cover this lesson and the course purchase together.
        const int64_t price = f.Number("SELECT price FROM lessons WHERE id = " + std::to_string(lesson));
        ASSERT_EQ(store.PurchaseLesson(user, lesson, 1800000003), CourseStore::PurchaseOutcome::success);
        ASSERT_EQ(store.PurchaseCourseItem(user, 2, CourseStore::CourseItem::both, "", "", 1800000004),
            CourseStore::PurchaseOutcome::success);
        const int64_t both = f.Number("SELECT exam_certificat_price FROM courses WHERE id = 2");
        // A refused purchase writes nothing.
        ASSERT_EQ(store.PurchaseCourseItem(user, 2, CourseStore::CourseItem::exam, "", "", 1800000005),
            CourseStore::PurchaseOutcome::alreadyOwned);

        // The reason is not ASCII on purpose: the same text has to come back unchanged from the
        // history below, after passing through the arguments and the database.
        const auto granted = f.Run({"points", "grant", std::to_string(user), "25", "--reason", "اعتذار عن عطل"});
        ASSERT_EQ(granted.status, 0) << granted.err;
        EXPECT_EQ(granted.out, "user " + std::to_string(user) + ": +25, balance " + std::to_string(500 - price - both + 25) + "\n");
        const auto revoked = f.Run({"points", "revoke", std::to_string(user), "5", "--reason", "duplicate grant"});
        ASSERT_EQ(revoked.status, 0) << revoked.err;

        // With a lesson at 40 and the pair at 60, say, this would be 500 - 40 - 60 + 25 - 5 = 420.
        // The repeated reward and the refused exam add no term.
        const int64_t expected = 500 - price - both + 25 - 5;
        EXPECT_EQ(Balance(f, user), expected);
        EXPECT_EQ(LedgerSum(f, user), expected);

        const auto history = f.Run({"points", "history", std::to_string(user)});
        ASSERT_EQ(history.status, 0) << history.err;
        // Each string is the tail of a history line: kind, signed amount, balance after the row,
        // source and reason, split by tabs. What comes before the kind is left out because it
        // holds the time. Rows without a reason still end in a tab, and signup is a row of 0, so
        // the running balance starts from nothing.
        const std::vector<std::string> rows = {
            "\tsignup\t0\t0\tsignup\t\n",
            "\treward\t500\t500\treward:testnet:t-1\t\n",
            "\tlesson\t-" + std::to_string(price) + "\t" + std::to_string(500 - price) + "\tlesson:" + std::to_string(lesson) + "\t\n",
            "\tboth\t-" + std::to_string(both) + "\t" + std::to_string(500 - price - both) + "\tcourse:2\t\n",
            "\tgrant\t25\t" + std::to_string(500 - price - both + 25) + "\toperator\tاعتذار عن عطل\n",
            "\trevoke\t-5\t" + std::to_string(expected) + "\toperator\tduplicate grant\n",
        };
        // The search goes on from the end of the last match, so a row that is present but printed
        // too early counts as missing. This is how the order is tested as well as the content.
        size_t at = 0;
        for (const auto& row : rows) {
            const size_t found = history.out.find(row, at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << row << "in\n" << history.out;
            at = found + row.size();
        }
        // 1800000001 seconds is 08:00:01 UTC on 15 January 2027, the time of the credited reward.
        // The repeat came one second later and must not have replaced it.
        EXPECT_NE(history.out.find("2027-01-15T08:00:01Z\treward"), std::string::npos) << history.out;
        auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

// Status 1 is for a well-formed request that the data refuses, such as an unknown user or a
// balance out of range. Status 2 is for arguments that cannot be read at all. After all the
// refusals the balances and the ledger must be as they were.
TEST(Ledger, OperatorGrantsAreRefusedWhenTheyCannotHoldAndChangeNothing)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        // The demo user 4 starts with no points, user 2 with 80.
        struct Case {
            std::vector<std::string> arguments;
            int status;
            const char* error;
        };
        // The amounts sit close to the limits: 80 - 81 is -1, one below the floor, and 80 +
        // 2147483600 is 2147483680, which is 33 above the ceiling of 2147483647. The error is
        // matched as a part of the message, not as the whole.
        const std::vector<Case> cases = {
            {{"points", "revoke", "4", "1", "--reason", "r"}, 1, "has 0 points and the balance cannot go below 0"},
            {{"points", "grant", "2", "-81", "--reason", "r"}, 1, "has 80 points and the balance cannot go below 0"},
            {{"points", "grant", "2", "2147483600", "--reason", "r"}, 1, "cannot pass 2147483647"},
            {{"points", "grant", "999999", "5", "--reason", "r"}, 1, "no user 999999"},
            {{"points", "grant", "2", "5"}, 2, "--reason TEXT"},
            {{"points", "grant", "2", "5", "--reason", "two\nlines"}, 2, "--reason TEXT"},
            {{"points", "grant", "2", "0", "--reason", "r"}, 2, "AMOUNT must be a whole number from 1"},
            {{"points", "grant", "2", "ten", "--reason", "r"}, 2, "AMOUNT must be a whole number from 1"},
            {{"points", "grant", "two", "5", "--reason", "r"}, 2, "USER must be a user id"},
            {{"points", "history", "999999"}, 1, "no user 999999"},
        };
        for (const auto& c : cases) {
            const auto ran = f.Run(c.arguments);
            EXPECT_EQ(ran.status, c.status) << c.arguments[1] << " " << c.arguments[2] << " " << c.arguments[3];
            EXPECT_NE(ran.err.find(c.error), std::string::npos) << ran.err;
        }
        EXPECT_EQ(Balance(f, 4), 0);
        EXPECT_EQ(Balance(f, 2), 80);
        // Also relies on the demo data holding no operator rows of its own, so a single row here
        // means a refused command wrote one.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM points_ledger WHERE kind IN ('grant', 'revoke')"), 0);
        // A negative grant that fits is a revoke.
        ASSERT_EQ(f.Run({"points", "grant", "2", "-80", "--reason", "r"}).status, 0);
        // 80 - 80 lands exactly on 0, so the floor itself is allowed.
        EXPECT_EQ(Balance(f, 2), 0);
        // The kind follows the sign of the amount, not the word typed, and the amount keeps its
        // minus so that a plain sum still gives the balance.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM points_ledger WHERE user_id = 2 AND kind = 'revoke' AND amount = -80"), 1);
    }
}

// Builds real activity, takes the ledger away and lets the migrations write it again. With the
// table dropped, the history can only come from the other tables.
TEST(Ledger, ADatabaseFromBeforeTheLedgerGetsAHistoryThatAddsUpToEachBalance)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        CourseStore store(*f.database);
        const int64_t user = NewUser(store, "old-" + std::string(BackendName(backend)));
        // The reward comes first because the two purchases below are paid from it.
        store.Reward(user, 300, "old-network", "o-1", 1800000000);
        store.PurchaseCourseItem(user, 3, CourseStore::CourseItem::exam, "", "", 1800000001);
        store.PurchaseLesson(user, f.Number("SELECT id FROM lessons WHERE course_id = 3 AND sort_order = 1"), 1800000002);
        // Taken before the table is dropped, as the figure the rebuilt rows must add up to.
        const int64_t balance = Balance(f, user);
        // As the schema was before the ledger.
        f.Exec("DROP TABLE points_ledger");
        // The ledger table is made by migration 5, so a database marked 4 has it and all later
        // ones still to run when it is opened again.
        f.Exec("UPDATE meta SET value = '4' WHERE key = 'schema'");
        ASSERT_FALSE(f.Reopen());
        EXPECT_EQ(f.Number("SELECT value FROM meta WHERE key = 'schema'"), Migrations::CurrentVersion());
        // One opening row for each user, even where it is 0. The next query depends on this: for a
        // user with no rows the sum is NULL, the comparison is NULL too, and the user would not be
        // counted as different.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM points_ledger WHERE kind = 'opening'"), f.Number("SELECT COUNT(*) FROM users"));
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM users u WHERE u.points <> "
                           "(SELECT SUM(l.amount) FROM points_ledger l WHERE l.user_id = u.id)"),
            0);
        EXPECT_EQ(LedgerSum(f, user), balance);
        // The opening amount is what the rebuilt rows cannot explain. This user's 300 and both
        // purchases are all on record, so nothing is left over and the opening is 0.
        EXPECT_EQ(f.Number("SELECT amount FROM points_ledger WHERE user_id = " + std::to_string(user) + " AND kind = 'opening'"), 0);
        EXPECT_EQ(f.Number("SELECT amount FROM points_ledger WHERE user_id = " + std::to_string(user) + " AND kind = 'reward'"), 300);
        auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

// Puts the rows into the table as migration 5 made it, marks the database as version 8 and opens
// it again. The later migrations must carry every row over, keep the user's numbering going and
// still limit the kinds.
TEST(Ledger, ALedgerWithItsFirstCheckOfKindsMovesOverWholeAndStillRefusesAnUnknownKind)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        CourseStore store(*f.database);
        const int64_t user = NewUser(store, "moved-" + std::string(BackendName(backend)));
        ASSERT_EQ(store.Reward(user, 300, "old-network", "m-1", 1800000000).kind, RewardOutcome::credited);
        ASSERT_EQ(store.PurchaseCourseItem(user, 3, CourseStore::CourseItem::exam, "", "", 1800000001),
            CourseStore::PurchaseOutcome::success);
        // The ledger as its table was first made, holding what was written so far.
        const auto first = std::find_if(Migrations::All().begin(), Migrations::All().end(),
            [](const Migrations::Migration& migration) { return migration.version == 5; });
        // Stops here if no migration has version 5, since the iterator is dereferenced below.
        ASSERT_NE(first, Migrations::All().end());
        // A table made from a SELECT takes the columns and rows but not the constraints, so it can
        // hold the data while the real table is dropped and made again.
        f.Exec("CREATE TABLE ledger_copy AS SELECT * FROM points_ledger");
        f.Exec("DROP TABLE points_ledger");
        f.Exec(backend == Backend::sqlite ? first->sqlite : first->postgres);
        // SELECT * matches columns by position, so this works only while the version 5 table has
        // the same columns in the same order as the current one.
        f.Exec("INSERT INTO points_ledger SELECT * FROM ledger_copy");
        f.Exec("DROP TABLE ledger_copy");
        // Version 8 is past the migration that fills the ledger, so opening again moves the
        // existing rows and does not write the history a second time.
        f.Exec("UPDATE meta SET value = '8' WHERE key = 'schema'");
        // Counted after the rows are back in the old table and before the reopen, so any row lost
        // or doubled by the move shows up.
        const int64_t rows = f.Number("SELECT COUNT(*) FROM points_ledger");
        const int64_t sum = f.Number("SELECT SUM(amount) FROM points_ledger");
        const int64_t lastSeq = f.Number("SELECT MAX(seq) FROM points_ledger WHERE user_id = " + std::to_string(user));
        ASSERT_FALSE(f.Reopen());
        EXPECT_EQ(f.Number("SELECT value FROM meta WHERE key = 'schema'"), Migrations::CurrentVersion());
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM points_ledger"), rows);
        EXPECT_EQ(f.Number("SELECT SUM(amount) FROM points_ledger"), sum);

        // The next row of the user follows on without a gap.
        CourseStore again(*f.database);
        ASSERT_EQ(again.PurchaseLesson(user, f.Number("SELECT id FROM lessons WHERE course_id = 3 AND sort_order = 1"), 1800000002),
            CourseStore::PurchaseOutcome::success);
        // Numbers run per user: if the last row before the move was 3, this lesson must be 4. It
        // is the user's only lesson row, so the query finds one value.
        EXPECT_EQ(f.Number("SELECT seq FROM points_ledger WHERE user_id = " + std::to_string(user) + " AND kind = 'lesson'"),
            lastSeq + 1);
        auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out;

        // Every kind written is still taken, and nothing else.
        struct Kind {
            const char* kind;
            bool taken;
        };
        // The refused kinds include a wrong capital, an empty string and a trailing space, so the
        // match has to be exact and not merely similar.
        const std::vector<Kind> kinds = {{"opening", true}, {"signup", true}, {"reward", true}, {"lesson", true},
            {"exam", true}, {"certificate", true}, {"both", true}, {"grant", true}, {"revoke", true},
            {"refund", false}, {"Lesson", false}, {"", false}, {"lesson ", false}};
        for (const auto& k : kinds) {
            auto connection = f.database->Acquire();
            // Each attempt has its own transaction that is never committed. The rows vanish at the
            // end of the pass, which lets every kind use seq 1000 again, and a refused insert on
            // PostgreSQL does not block the next one. It is declared after the connection so that
            // it ends first, while the connection is still held.
            SqlTransaction transaction(*connection);
            bool taken = true;
            try {
                connection
                    ->Prepare("INSERT INTO points_ledger (user_id, seq, kind, amount, source, created_at) VALUES (?, 1000, ?, 0, 'test', 1)")
                    .Bind(1, user)
                    .Bind(2, std::string(k.kind))
                    .Run();
            } catch (const SqlError&) {
                // Only the kind differs between the attempts, so a refusal that hits some and not
                // others comes from the kind.
                taken = false;
            }
            EXPECT_EQ(taken, k.taken) << "'" << k.kind << "'";
        }
        // Shows that the accepted rows were rolled back and the ledger is as it was.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM points_ledger WHERE seq = 1000"), 0);
        if (backend == Backend::sqlite) {
            // A check of a list builds a temporary table for each row written; the comparisons none.
            auto connection = f.database->Acquire();
            // EXPLAIN lists the steps SQLite would take and does not run the insert, so the
            // parameters can stay unbound. Column 0 is the step's address and column 1 its opcode,
            // where OpenEphemeral is the one that opens a temporary table.
            auto program = connection->Prepare("EXPLAIN INSERT INTO points_ledger (user_id, seq, kind, amount, source, "
                                               "created_at) VALUES (?, ?, ?, 0, 'test', 1)");
            int steps = 0;
            while (program.Step()) {
                ++steps;
                EXPECT_NE(program.Text(1), "OpenEphemeral") << "at step " << program.Int(0);
            }
            // Without this, an empty program would pass the loop above without anything having
            // been looked at.
            EXPECT_GT(steps, 0);
        }
    }
}

// Starts from demo data that agrees, so each difference reported afterwards comes from one of the
// five changes made below.
TEST(Ledger, CheckReportsEachDifferenceAndExitsWithOne)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        auto clean = f.Run({"check"});
        EXPECT_EQ(clean.status, 0) << clean.out;
        EXPECT_EQ(clean.out, "check: all agrees\n");

        // A balance changed behind the ledger's back, a lesson and an exam owned without
        // their rows, a ledger row whose ownership is gone, and a gap in a course's lessons.
        f.Exec("UPDATE users SET points = points + 7 WHERE id = 2");
        // Takes the first lesson of the course so that only the missing ledger row is reported,
        // and not also a lesson owned without the one before it.
        f.Exec("INSERT INTO lesson_purchases (user_id, lesson_id, price, created_at) SELECT 3, id, 0, 1 FROM lessons "
               "WHERE course_id = 4 AND sort_order = 1");
        // Only the ownership goes; the ledger row that paid for it stays, so the balance and the
        // sum still agree for user 1.
        f.Exec("DELETE FROM lesson_purchases WHERE user_id = 1 AND lesson_id = (SELECT id FROM lessons WHERE course_id = 7 AND sort_order = 1)");
        f.Exec("INSERT INTO course_purchases (user_id, course_id, kind, price, created_at) VALUES (5, 6, 'exam', 30, 1)");
        // Moving the last lesson to 40 leaves the earlier ones in order, so the course gives a
        // single difference.
        f.Exec("UPDATE lessons SET sort_order = 40 WHERE course_id = 5 AND sort_order = (SELECT MAX(sort_order) FROM lessons WHERE course_id = 5)");
        const int64_t lastOfFive = f.Number("SELECT id FROM lessons WHERE course_id = 5 AND sort_order = 40");
        const int64_t firstOfFour = f.Number("SELECT id FROM lessons WHERE course_id = 4 AND sort_order = 1");
        const int64_t firstOfSeven = f.Number("SELECT id FROM lessons WHERE course_id = 7 AND sort_order = 1");
        const int64_t lessonsOfFive = f.Number("SELECT COUNT(*) FROM lessons WHERE course_id = 5");

        const auto found = f.Run({"check"});
        EXPECT_EQ(found.status, 1);
        // Seven strings for five differences: the last is the closing count, and user 1's line is
        // cut in two because the text between the parts is not fixed here. If course 5 had 10
        // lessons, its line would say order 40 where 10 belongs.
        const std::vector<std::string> expected = {
            "user 2: balance 87 but the ledger adds up to 80\n",
            "user 3: owns lesson " + std::to_string(firstOfFour) + " with no purchase in the ledger\n",
            "user 5: owns the exam of course 6 with no purchase in the ledger\n",
            "user 1: ledger row",
            "pays for lesson:" + std::to_string(firstOfSeven) + " but the user does not own it\n",
            "course 5: lesson " + std::to_string(lastOfFive) + " has order 40 where " + std::to_string(lessonsOfFive) + " belongs",
            "check: 5 differences\n",
        };
        // Each string is searched for from the start of the output, so the order of the report is
        // left open. The count in the last string is what rules out extra differences.
        for (const auto& line : expected) {
            EXPECT_NE(found.out.find(line), std::string::npos) << line << "\nnot in\n" << found.out;
        }
    }
}

// The ledger row, the balance and the ownership are all changed to match each other. The only
// thing left to find is that lesson 2 is owned without lesson 1, as ownership has to run from a
// course's first lesson without a gap.
TEST(Ledger, CheckFindsOwnershipThatIsNotACoursesFirstLessons)
{
    OperatorFixture f(Backend::sqlite);
    // The first demo user owns lessons 1 and 2 of course 1: give up lesson 1 alone.
    f.Exec("DELETE FROM points_ledger WHERE user_id = 1 AND source = 'lesson:' || (SELECT id FROM lessons WHERE course_id = 1 AND sort_order = 1)");
    // Has to follow the removal of the ledger row, because the balance is set to the sum of the
    // rows that remain. Done earlier, it would leave a balance difference in the report.
    f.Exec("UPDATE users SET points = (SELECT SUM(amount) FROM points_ledger WHERE user_id = 1) WHERE id = 1");
    f.Exec("DELETE FROM lesson_purchases WHERE user_id = 1 AND lesson_id = (SELECT id FROM lessons WHERE course_id = 1 AND sort_order = 1)");
    const auto found = f.Run({"check"});
    EXPECT_EQ(found.status, 1);
    // The whole output is compared, so a second difference caused by the setup would fail the
    // test.
    EXPECT_EQ(found.out, "user 1: owns lesson 2 of course 1 but not lesson 1 before it\ncheck: 1 differences\n");
}

} // namespace
