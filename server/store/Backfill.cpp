/*
 * Brings rows from older schemas up to what later features expect, in plain SQL for both SQLite
 * and PostgreSQL. Ledger rebuilds a points history from stored purchases and rewards: opening rows
 * first, then the rows numbered after them. CatalogueKeys adds missing columns, then the indexes,
 * then the missing keys. Both test for what is already there, so a repeat adds nothing twice.
 */
#include "server/store/Backfill.h"

namespace {

// The numbers of the rows a statement adds for each user: after the user's last row, in
// the given order.
std::string Next(const std::string& user, const std::string& order)
{
    // A user whose last row is 1 gets 2, 3 and so on. Without a ledger row MAX gives NULL and so
    // does the sum, so the statements that use this must pick only users who have an opening row.
    return "(SELECT MAX(m.seq) FROM points_ledger m WHERE m.user_id = " + user + ") + ROW_NUMBER() OVER (PARTITION BY " + user
        + " ORDER BY " + order + ")";
}

} // namespace

namespace Backfill {

void Ledger(SqlConnection& connection)
{
    // Marks this run's opening rows, so the rows that follow go only to those users.
    const std::string marker = "balance before the ledger";
    // Works backwards from today's balance: a user with 70 points who paid 50 and was rewarded 20
    // opens with 70 + 50 - 20 = 100, and the rows added below, -50 and +20, lead back to 70.
    // COALESCE keeps a user without purchases or rewards from getting a NULL amount.
    connection
        .Prepare("INSERT INTO points_ledger (user_id, seq, kind, amount, source, note, created_at) "
                 "SELECT u.id, 1, 'opening', u.points"
                 " + COALESCE((SELECT SUM(p.price) FROM lesson_purchases p WHERE p.user_id = u.id), 0)"
                 " + COALESCE((SELECT SUM(c.price) FROM course_purchases c WHERE c.user_id = u.id), 0)"
                 " - COALESCE((SELECT SUM(r.points) FROM rewards r WHERE r.user_id = u.id), 0),"
                 " 'opening', ?, u.created_at FROM users u "
                 "WHERE NOT EXISTS (SELECT 1 FROM points_ledger x WHERE x.user_id = u.id) ORDER BY u.id")
        .Bind(1, marker)
        .Run();
    // The note is the same on every run, so users opened earlier match too; the NOT EXISTS on
    // `source` in each statement is what prevents a second copy of a row.
    const std::string opened = " AND EXISTS (SELECT 1 FROM points_ledger o WHERE o.user_id = {U} AND o.kind = 'opening' AND o.note = ?)";
    auto forUser = [&](const std::string& column) {
        std::string text = opened;
        // Searches from the start after each replacement, so `column` must not itself contain
        // "{U}" or the loop would not end.
        for (size_t at = text.find("{U}"); at != std::string::npos; at = text.find("{U}")) {
            text.replace(at, 3, column);
        }
        return text;
    };
    connection
        .Prepare("INSERT INTO points_ledger (user_id, seq, kind, amount, source, note, created_at) "
                 "SELECT p.user_id, " + Next("p.user_id", "p.created_at, p.lesson_id") + ", 'lesson', -p.price, 'lesson:' || CAST(p.lesson_id AS TEXT), NULL, p.created_at "
                 "FROM lesson_purchases p WHERE 1 = 1"
            + forUser("p.user_id") + " AND NOT EXISTS (SELECT 1 FROM points_ledger y WHERE y.user_id = p.user_id"
              " AND y.source = 'lesson:' || CAST(p.lesson_id AS TEXT))")
        .Bind(1, marker)
        .Run();
    // One course can be bought under several kinds that share the source 'course:7', so the test
    // for an existing row compares the kind as well.
    connection
        .Prepare("INSERT INTO points_ledger (user_id, seq, kind, amount, source, note, created_at) "
                 "SELECT c.user_id, " + Next("c.user_id", "c.created_at, c.course_id, c.kind") + ", c.kind, -c.price, 'course:' || CAST(c.course_id AS TEXT), NULL, c.created_at "
                 "FROM course_purchases c WHERE 1 = 1"
            + forUser("c.user_id") + " AND NOT EXISTS (SELECT 1 FROM points_ledger y WHERE y.user_id = c.user_id"
              " AND y.source = 'course:' || CAST(c.course_id AS TEXT) AND y.kind = c.kind)")
        .Bind(1, marker)
        .Run();
    // The source joins the reward's own source and its tid, so equal tids from two sources stay
    // two rows.
    connection
        .Prepare("INSERT INTO points_ledger (user_id, seq, kind, amount, source, note, created_at) "
                 "SELECT r.user_id, " + Next("r.user_id", "r.created_at, r.id") + ", 'reward', r.points, 'reward:' || r.source || ':' || r.tid, NULL, r.created_at "
                 "FROM rewards r WHERE 1 = 1"
            + forUser("r.user_id") + " AND NOT EXISTS (SELECT 1 FROM points_ledger y WHERE y.user_id = r.user_id"
              " AND y.source = 'reward:' || r.source || ':' || r.tid)")
        .Bind(1, marker)
        .Run();
}

namespace {

// Asks each database's own catalogue; on PostgreSQL only the current schema counts, so a table of
// the same name elsewhere does not hide a missing column.
bool HasColumn(SqlConnection& connection, const std::string& table, const std::string& column)
{
    if (connection.Kind() == SqlConnection::Dialect::postgres) {
        auto find = connection.Prepare(
            "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ? "
            "AND column_name = ?");
        find.Bind(1, table).Bind(2, column);
        return find.Step();
    }
    auto find = connection.Prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    find.Bind(1, table).Bind(2, column);
    return find.Step();
}

} // namespace

void CatalogueKeys(SqlConnection& connection)
{
    const bool postgres = connection.Kind() == SqlConnection::Dialect::postgres;
    const struct {
        const char* table;
        const char* column;
        const char* sqliteType;
        const char* postgresType;
    } columns[] = {
        {"topics", "key", "TEXT", "TEXT"},
        {"topics", "retired", "INTEGER NOT NULL DEFAULT 0", "BIGINT NOT NULL DEFAULT 0"},
        {"courses", "key", "TEXT", "TEXT"},
        {"courses", "retired", "INTEGER NOT NULL DEFAULT 0", "BIGINT NOT NULL DEFAULT 0"},
        {"courses", "picture_url", "TEXT", "TEXT"},
        {"lessons", "key", "TEXT", "TEXT"},
        {"lessons", "retired", "INTEGER NOT NULL DEFAULT 0", "BIGINT NOT NULL DEFAULT 0"},
    };
    // Names cannot be bound as parameters, so they are joined into the statement; they come only
    // from the list above. A NOT NULL column needs its default here, because the table may already
    // hold rows.
    for (const auto& column : columns) {
        if (!HasColumn(connection, column.table, column.column)) {
            connection.Exec(std::string("ALTER TABLE ") + column.table + " ADD COLUMN " + column.column + " "
                + (postgres ? column.postgresType : column.sqliteType));
        }
    }
    // Can precede the filling of the keys, since a unique index admits many NULLs. Lesson keys are
    // unique only within their course.
    connection.Exec("CREATE UNIQUE INDEX IF NOT EXISTS topics_key ON topics(key);"
                    "CREATE UNIQUE INDEX IF NOT EXISTS courses_key ON courses(key);"
                    "CREATE UNIQUE INDEX IF NOT EXISTS lessons_key ON lessons(course_id, key)");
    if (postgres) {
        // Rows written with their own ids (the seed's) leave the id sequences behind.
        for (const char* table : {"topics", "courses", "lessons"}) {
            // With false as the last argument the next id is the given value itself: a highest id
            // of 7 makes it 8, and an empty table starts at 1.
            connection.Exec(std::string("SELECT setval(pg_get_serial_sequence('") + table + "', 'id'), "
                + "COALESCE((SELECT MAX(id) FROM " + table + "), 0) + 1, false)");
        }
    }
    // Lesson keys come from the place, so 'lesson-3' may occur in many courses but only once in
    // each.
    connection.Exec("UPDATE topics SET key = 'topic-' || CAST(id AS TEXT) WHERE key IS NULL;"
                    "UPDATE courses SET key = 'course-' || CAST(id AS TEXT) WHERE key IS NULL;"
                    "UPDATE lessons SET key = 'lesson-' || CAST(sort_order AS TEXT) WHERE key IS NULL");
}

} // namespace Backfill
