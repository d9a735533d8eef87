/*
 * Compares what the database stores about points, purchases and lesson numbering with what the
 * ledger and the numbering rule imply, and describes each disagreement in one line of text.
 * Differences opens a snapshot and runs three groups of checks, which append to the same vector;
 * an empty vector means that all agrees. The checks only read. Each query is ordered, so unchanged
 * data gives the same report again.
 */
#include "server/admin/Audit.h"

#include "server/store/ReadSnapshot.h"

#include <map>

namespace {

// Every row the query returns is a difference, in the words `describe` gives it.
template <typename Describe>
void EachFound(SqlConnection& connection, const std::string& query, std::vector<std::string>& found, Describe describe)
{
    // The statement is borrowed from the connection's cache until this function returns.
    // `describe` sees it standing on the current row and reads columns by position from 0, so a
    // query's column list and its lambda must change together.
    auto rows = connection.Prepare(query);
    while (rows.Step()) {
        found.push_back(describe(rows));
    }
}

void Balances(SqlConnection& connection, std::vector<std::string>& found)
{
    // The sum over no rows is NULL, which COALESCE turns into 0, so a user who never had an entry
    // agrees with a balance of 0. Entries of +100 and -30 add up to 70; a stored balance of 50
    // would then be reported.
    auto rows = connection.Prepare(
        "SELECT u.id, u.points, COALESCE((SELECT SUM(l.amount) FROM points_ledger l WHERE l.user_id = u.id), 0) "
        "FROM users u ORDER BY u.id");
    while (rows.Step()) {
        if (rows.Int(1) != rows.Int(2)) {
            found.push_back("user " + std::to_string(rows.Int(0)) + ": balance " + std::to_string(rows.Int(1))
                + " but the ledger adds up to " + std::to_string(rows.Int(2)));
        }
    }
}

// Checks both directions: first that each owned item has a ledger row, then that each paying
// ledger row has its item. The link is the text in `source`, so lesson 12 matches "lesson:12" and
// course 3 matches "course:3". Amounts are not compared here.
void Ownership(SqlConnection& connection, std::vector<std::string>& found)
{
    EachFound(connection,
        "SELECT p.user_id, p.lesson_id FROM lesson_purchases p WHERE NOT EXISTS (SELECT 1 FROM points_ledger l "
        "WHERE l.user_id = p.user_id AND l.kind = 'lesson' AND l.source = 'lesson:' || CAST(p.lesson_id AS TEXT)) "
        "ORDER BY p.user_id, p.lesson_id",
        found, [](const SqlConnection::Statement& rows) {
            return "user " + std::to_string(rows.Int(0)) + ": owns lesson " + std::to_string(rows.Int(1))
                + " with no purchase in the ledger";
        });
    EachFound(connection,
        "SELECT c.user_id, c.course_id, c.kind FROM course_purchases c WHERE NOT EXISTS (SELECT 1 FROM points_ledger l "
        "WHERE l.user_id = c.user_id AND l.kind IN (c.kind, 'both') AND l.source = 'course:' || CAST(c.course_id AS TEXT)) "
        "ORDER BY c.user_id, c.course_id, c.kind",
        found, [](const SqlConnection::Statement& rows) {
            // One ledger row of kind 'both' accounts for the exam as well as the certificate of a
            // course, so either purchase is matched by its own kind or by 'both'.
            return "user " + std::to_string(rows.Int(0)) + ": owns the " + rows.Text(2) + " of course "
                + std::to_string(rows.Int(1)) + " with no purchase in the ledger";
        });
    EachFound(connection,
        "SELECT l.user_id, l.source, l.seq FROM points_ledger l WHERE l.kind = 'lesson' AND NOT EXISTS "
        "(SELECT 1 FROM lesson_purchases p WHERE p.user_id = l.user_id AND 'lesson:' || CAST(p.lesson_id AS TEXT) = l.source) "
        "ORDER BY l.user_id, l.seq",
        found, [](const SqlConnection::Statement& rows) {
            return "user " + std::to_string(rows.Int(0)) + ": ledger row " + std::to_string(rows.Int(2))
                + " pays for " + rows.Text(1) + " but the user does not own it";
        });
    EachFound(connection,
        "SELECT l.user_id, l.source, l.seq, l.kind FROM points_ledger l WHERE l.kind IN ('exam', 'certificate', 'both') "
        "AND NOT EXISTS (SELECT 1 FROM course_purchases c WHERE c.user_id = l.user_id "
        "AND 'course:' || CAST(c.course_id AS TEXT) = l.source AND (l.kind = 'both' OR c.kind = l.kind)) "
        "ORDER BY l.user_id, l.seq",
        found, [](const SqlConnection::Statement& rows) {
            // Here a 'both' row is matched by a purchase of either kind, while an 'exam' or
            // 'certificate' row needs one of its own kind.
            return "user " + std::to_string(rows.Int(0)) + ": ledger row " + std::to_string(rows.Int(2))
                + " pays for the " + rows.Text(3) + " of " + rows.Text(1) + " but the user does not own it";
        });
}

void LessonOrder(SqlConnection& connection, std::vector<std::string>& found)
{
    {
        // The n-th lesson of a course, counted by order, must carry order n.
        auto rows = connection.Prepare(
            "SELECT l.course_id, l.id, l.sort_order, (SELECT COUNT(*) FROM lessons e WHERE e.course_id = l.course_id "
            "AND e.retired = 0 AND e.sort_order <= l.sort_order) FROM lessons l WHERE l.retired = 0 "
            "ORDER BY l.course_id, l.sort_order");
        while (rows.Step()) {
            // Column 3 counts the active lessons up to and including this order. Orders 1, 2, 4
            // give the last lesson a count of 3, so it is reported as 4 where 3 belongs. With 1,
            // 2, 2 both lessons of order 2 count 3, so a duplicate shows up too. Retired lessons
            // are neither counted nor checked.
            if (rows.Int(2) != rows.Int(3)) {
                found.push_back("course " + std::to_string(rows.Int(0)) + ": lesson " + std::to_string(rows.Int(1))
                    + " has order " + std::to_string(rows.Int(2)) + " where " + std::to_string(rows.Int(3))
                    + " belongs (lessons are numbered 1, 2, 3, ... without gaps)");
            }
        }
    }
    // What a user owns in a course must be its first lessons: no unowned lesson before an owned one.
    EachFound(connection,
        "SELECT p.user_id, l.course_id, l.sort_order, MIN(g.sort_order) FROM lesson_purchases p "
        "JOIN lessons l ON l.id = p.lesson_id AND l.retired = 0 "
        "JOIN lessons g ON g.course_id = l.course_id AND g.retired = 0 AND g.sort_order < l.sort_order "
        "WHERE NOT EXISTS (SELECT 1 FROM lesson_purchases q WHERE q.user_id = p.user_id AND q.lesson_id = g.id) "
        "GROUP BY p.user_id, l.course_id, l.sort_order ORDER BY p.user_id, l.course_id, l.sort_order",
        found, [](const SqlConnection::Statement& rows) {
            // Grouping gives one line per owned lesson, and MIN names the earliest gap before it.
            // A user owning lessons 1, 4 and 5 gets two lines, for 4 and for 5, both naming lesson
            // 2.
            return "user " + std::to_string(rows.Int(0)) + ": owns lesson " + std::to_string(rows.Int(2))
                + " of course " + std::to_string(rows.Int(1)) + " but not lesson " + std::to_string(rows.Int(3))
                + " before it";
        });
}

} // namespace

// A SqlError from a query is not caught here; it passes to the caller and the lines found so far
// are lost.
std::vector<std::string> Audit::Differences(SqlConnection& connection)
{
    std::vector<std::string> found;
    // One snapshot for all the checks, so a purchase made meanwhile is seen whole or not
    // at all; the servers keep writing while it runs.
    ReadSnapshot snapshot(connection);
    Balances(connection, found);
    Ownership(connection, found);
    LessonOrder(connection, found);
    return found;
}
