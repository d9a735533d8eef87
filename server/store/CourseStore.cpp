/*
 * Reads and changes users, sessions, the course catalogue and purchases through SQL that runs on
 * both SQLite and PostgreSQL. Sign-in stores the digest of a fresh token, and later requests turn
 * that token back into a user id through a cache in front of the sessions table, which the code
 * that deletes sessions must also clear. Purchases go through the shared `purchases` runner, which
 * hands a connection to the `...In` methods; these take the buyer's lock first and the course's
 * lock second, then check, then spend, then record. Points move together with a ledger entry in
 * the same transaction, so balance and history agree.
 */
#include "server/store/CourseStore.h"

#include "server/DecimalId.h"

#include "server/Crypto.h"
#include "server/store/CatalogueStore.h"
#include "server/store/PointsLedger.h"

#include <algorithm>

namespace {

// ReadCourse picks these columns by position, so a change of order here must be made there too.
// The `c.` prefix obliges each query using the list to alias courses as `c`. The spelling
// exam_certificat_price is the column's real name in the queries of this file.
const char* courseColumns = "c.id, c.topic_id, c.name, c.description, c.picture, c.exam_price, "
                            "c.certificate_price, c.exam_certificat_price, c.picture_url";

// Expects a statement already stepped onto a row whose select list is courseColumns. The picture
// URL is the one column read as optional, so a NULL there stays distinct from an empty text.
CourseStore::Course ReadCourse(const SqlConnection::Statement& row)
{
    CourseStore::Course course;
    course.id = row.Int(0);
    course.topicId = row.Int(1);
    course.name = row.Text(2);
    course.description = row.Text(3);
    course.pictureExtension = row.Text(4);
    course.examPrice = row.Int(5);
    course.certificatePrice = row.Int(6);
    course.examCertificatePrice = row.Int(7);
    course.pictureUrl = row.OptionalText(8);
    return course;
}

// Steps the statement itself, so callers pass it bound but not yet stepped; a row stepped over
// beforehand would be missing from the result. No rows gives an empty vector.
std::vector<CourseStore::Course> ReadCourses(SqlConnection::Statement& statement)
{
    std::vector<CourseStore::Course> courses;
    while (statement.Step()) {
        courses.push_back(ReadCourse(statement));
    }
    return courses;
}

// Same contract as courseColumns: positions match ReadLessons, and the query must alias lessons as
// `l`. Whether a lesson is retired is not among the columns, so each query has to filter on it
// where it matters.
const char* lessonColumns = "l.id, l.course_id, l.title, l.description, l.video_url, l.price, l.sort_order";

std::vector<CourseStore::Lesson> ReadLessons(SqlConnection::Statement& statement)
{
    std::vector<CourseStore::Lesson> lessons;
    while (statement.Step()) {
        CourseStore::Lesson lesson;
        lesson.id = statement.Int(0);
        lesson.courseId = statement.Int(1);
        lesson.title = statement.Text(2);
        lesson.description = statement.Text(3);
        lesson.videoUrl = statement.Text(4);
        lesson.price = statement.Int(5);
        lesson.order = statement.Int(6);
        lessons.push_back(std::move(lesson));
    }
    return lessons;
}


// On PostgreSQL an import that reorders or removes a course's lessons holds the course's
// lock from before it reads who owns what until it commits; a purchase of the course
// waits here for it, so neither acts on a view of ownership the other has changed.
// (SQLite's write lock already runs them one after the other.) Purchases of one course
// share the lock and go on side by side.
void HoldCourse(SqlConnection& connection, int64_t courseId)
{
    // The lock is tied to the transaction, so this must run inside the one that makes the
    // purchase; outside a transaction PostgreSQL would release it as soon as the statement ended.
    if (connection.Kind() != SqlConnection::Dialect::postgres) {
        return;
    }
    // Built once, on the first call. The cast gives the placeholder a definite type inside the
    // lock's argument expression.
    static const std::string hold
        = "SELECT pg_advisory_xact_lock_shared(" + CatalogueStore::CourseLockArguments("CAST(? AS BIGINT)") + ")";
    auto statement = connection.Prepare(hold);
    statement.Bind(1, courseId);
    statement.Step();
}

// The same for the course of a lesson (a lesson never moves to another course), held
// before anything of the lesson is read.
void HoldCourseOfLesson(SqlConnection& connection, int64_t lessonId)
{
    if (connection.Kind() != SqlConnection::Dialect::postgres) {
        return;
    }
    // The course id comes from the lesson's own row, so the caller need not know it yet. An
    // unknown lesson selects no row and takes no lock; the purchase then finds nothing to sell and
    // ends as unknownItem.
    static const std::string hold = "SELECT pg_advisory_xact_lock_shared(" + CatalogueStore::CourseLockArguments("course_id")
        + ") FROM lessons WHERE id = ?";
    auto statement = connection.Prepare(hold);
    statement.Bind(1, lessonId);
    statement.Step();
}

// False means there is no such user. The balance itself is dropped, because the purchase leaves
// the check of funds to PointsLedger::Spend.
bool LockUser(SqlConnection& connection, int64_t userId)
{
    return PointsLedger::LockedBalance(connection, userId).has_value();
}

} // namespace

CourseStore::CourseStore(Database& database)
    : database(database)
    , purchases(database)
{
}

// Creates the user if needed, applies the optional details, opens a session and prunes old ones,
// all in one transaction, so a failure on the way leaves neither a half-made user nor a session. A
// returning user keeps the stored name and email, since the insert does nothing for them. The
// plain token is handed out here and nowhere else; the table holds its digest.
std::string CourseStore::SignIn(const LoginDetails& details, int64_t now)
{
    // Drawn before a connection is taken, so a failing random source costs no transaction.
    auto token = Crypto::RandomHex(32);
    if (!token) {
        throw SqlError("no random source for session tokens", 0);
    }
    auto connection = database.Acquire();
    SqlTransaction transaction(*connection);
    // Two servers may sign in the same newcomer at once: the insert of the
    // second does nothing and both read the one row.
    connection
        ->Prepare("INSERT INTO users (provider, sub, name, email, points, created_at) VALUES (?, ?, ?, ?, 0, ?) "
                  "ON CONFLICT (provider, sub) DO NOTHING")
        .Bind(1, details.provider)
        .Bind(2, details.sub)
        .Bind(3, details.name)
        .Bind(4, details.email)
        .Bind(5, now)
        .Run();
    // Has to be read right after the insert, before another statement replaces the count: 1 means
    // the row was added now, 0 that it already existed.
    const bool newcomer = connection->Changes() == 1;
    int64_t userId = 0;
    {
        // The id is looked up rather than taken from the insert, which yields none for a returning
        // user.
        auto find = connection->Prepare("SELECT id FROM users WHERE provider = ? AND sub = ?");
        find.Bind(1, details.provider).Bind(2, details.sub);
        if (!find.Step()) {
            throw SqlError("signed-in user vanished", 0);
        }
        userId = find.Int(0);
    }
    if (newcomer) {
        // A newcomer starts with nothing; the row opens the user's history.
        PointsLedger::Append(*connection, userId, "signup", 0, "signup", std::nullopt, now);
    }
    // Country and device token are overwritten when the client sent them; a sign-in without them
    // leaves the stored values alone.
    if (details.country) {
        connection->Prepare("UPDATE users SET country = ? WHERE id = ?").Bind(1, *details.country).Bind(2, userId).Run();
    }
    if (details.deviceToken) {
        connection->Prepare("UPDATE users SET device_token = ? WHERE id = ?")
            .Bind(1, *details.deviceToken)
            .Bind(2, userId)
            .Run();
    }
    // The first valid referrer sticks; unknown ids and the user itself are ignored.
    if (details.referrer) {
        // Text that does not parse as a decimal id is skipped without failing the sign-in. The
        // remaining conditions sit in the UPDATE itself, so a second sign-in naming another
        // referrer simply changes no row.
        if (auto referrerId = ParseDecimalDigits(*details.referrer); referrerId && *referrerId != userId) {
            connection
                ->Prepare("UPDATE users SET referrer_id = ? WHERE id = ? AND referrer_id IS NULL "
                          "AND EXISTS (SELECT 1 FROM users WHERE id = ?)")
                .Bind(1, *referrerId)
                .Bind(2, userId)
                .Bind(3, *referrerId)
                .Run();
        }
    }
    // EndSession and UserForSession compute the same digest to find the row; a different hash here
    // would make new sessions impossible to find.
    const std::string tokenHash = Crypto::Sha256Hex(*token);
    // PostgreSQL numbers the session itself; SQLite, under its write lock, takes the
    // row's own number, one above every other.
    connection
        ->Prepare(connection->Kind() == SqlConnection::Dialect::sqlite
                ? "INSERT INTO sessions (token_hash, user_id, created_at, seq) "
                  "VALUES (?, ?, ?, (SELECT COALESCE(MAX(rowid), 0) + 1 FROM sessions))"
                : "INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?)")
        .Bind(1, tokenHash)
        .Bind(2, userId)
        .Bind(3, now)
        .Run();
    // Every sign-in adds a session: drop this user's expired ones and all but the
    // newest few, newest by the order they opened in, not by their second.
    connection
        ->Prepare("DELETE FROM sessions WHERE user_id = ? AND token_hash <> ? AND (created_at <= ? OR token_hash NOT IN "
                  "(SELECT token_hash FROM sessions WHERE user_id = ? AND token_hash <> ? "
                  "ORDER BY seq DESC LIMIT ?))")
        .Bind(1, userId)
        .Bind(2, tokenHash)
        .Bind(3, now - sessionPolicy.lifetimeSeconds)
        .Bind(4, userId)
        .Bind(5, tokenHash)
        .Bind(6, std::max<int64_t>(sessionPolicy.maxPerUser - 1, 0))
        .Run();
    // The new session is excluded from both halves of the DELETE, hence the limit of maxPerUser -
    // 1: with a maximum of 5, the 4 newest others stay beside it, and with 1 or less none do. The
    // age test is the exact opposite of the one in UserForSession, so a row dropped for age was
    // already refused there.
    const int ended = connection->Changes();
    transaction.Commit();
    // The cache could still answer for the deleted rows. It is cleared after the commit, because a
    // lookup running before it would still see those rows and could cache them again. The DELETE
    // does not tell which digests went, so the clearing is by user.
    if (ended > 0) {
        sessions.ForgetUser(userId);
    }
    // Counted after the commit, so a sign-in that was rolled back does not show. Relaxed order is
    // enough for counters that guard no other data.
    sessionsStarted.fetch_add(1, std::memory_order_relaxed);
    sessionsEnded.fetch_add(ended, std::memory_order_relaxed);
    return *token;
}

// Returns whether a session row was really deleted; an unknown or already ended token gives false
// and is not an error.
bool CourseStore::EndSession(const std::string& token)
{
    const std::string digest = Crypto::Sha256Hex(token);
    auto connection = database.Acquire();
    auto end = connection->Prepare("DELETE FROM sessions WHERE token_hash = ?");
    end.Bind(1, digest);
    end.Run();
    const bool ended = connection->Changes() == 1;
    // Comes after the DELETE: the other way round, a lookup in between could read the row that is
    // still there and put it back in the cache. It runs even when no row was deleted.
    sessions.Forget(digest);
    return ended;
}

// Answers from the cache when it can and from the table otherwise, under the same age rule. With a
// lifetime of 100 seconds and now at 1000, a session created at 901 is valid and one created at
// 900 is not.
std::optional<int64_t> CourseStore::UserForSession(const std::string& token, int64_t now)
{
    const std::string digest = Crypto::Sha256Hex(token);
    const auto seen = SessionCache::Clock::now();
    const int64_t startedAfter = now - sessionPolicy.lifetimeSeconds;
    if (auto session = sessions.Find(digest, seen)) {
        // A cached session can outlive its lifetime, so its age is checked on each use. When it is
        // too old the table need not be asked, as its row carries the same creation time.
        if (session->createdAt > startedAfter) {
            return session->userId;
        }
        return std::nullopt;
    }
    // Taken before the row is read, because a sign-out may delete and forget the session between
    // that read and Keep. Keep needs a ticket that predates the read; do not move this below the
    // query.
    const uint64_t ticket = sessions.Ticket();
    auto connection = database.Acquire();
    auto find = connection->Prepare("SELECT user_id, created_at FROM sessions WHERE token_hash = ? AND created_at > ?");
    find.Bind(1, digest).Bind(2, startedAfter);
    // A missing session is not cached, so each request with an unknown or expired token that is
    // not in the cache reaches the database.
    if (!find.Step()) {
        return std::nullopt;
    }
    const SessionCache::Session session {find.Int(0), find.Int(1)};
    sessions.Keep(ticket, digest, session, seen);
    return session.userId;
}

// The points are a plain read without a lock and may be out of date by the time the caller uses
// them; purchases and rewards read the balance again under their own transaction.
std::optional<CourseStore::User> CourseStore::FindUser(int64_t userId)
{
    auto connection = database.Acquire();
    auto find = connection->Prepare("SELECT id, name, email, mobile, points FROM users WHERE id = ?");
    find.Bind(1, userId);
    if (!find.Step()) {
        return std::nullopt;
    }
    User user;
    user.id = find.Int(0);
    user.name = find.OptionalText(1);
    user.email = find.OptionalText(2);
    user.mobile = find.OptionalText(3);
    user.points = find.Int(4);
    return user;
}

// An unknown user id changes no row and is not reported; the same goes for UpdateMobile.
void CourseStore::UpdateDeviceToken(int64_t userId, const std::string& deviceToken)
{
    auto connection = database.Acquire();
    connection->Prepare("UPDATE users SET device_token = ? WHERE id = ?").Bind(1, deviceToken).Bind(2, userId).Run();
}

void CourseStore::UpdateMobile(int64_t userId, const std::string& mobile, const std::optional<std::string>& country)
{
    auto connection = database.Acquire();
    // COALESCE keeps the stored country when none is given, so an absent value never erases it,
    // whereas the mobile number is always replaced.
    connection->Prepare("UPDATE users SET mobile = ?, country = COALESCE(?, country) WHERE id = ?")
        .Bind(1, mobile)
        .BindOptional(2, country)
        .Bind(3, userId)
        .Run();
}

std::vector<CourseStore::Topic> CourseStore::Topics()
{
    auto connection = database.Acquire();
    auto list = connection->Prepare("SELECT id, name FROM topics WHERE retired = 0 ORDER BY sort_order, id");
    std::vector<Topic> topics;
    while (list.Step()) {
        topics.push_back({list.Int(0), list.Text(1)});
    }
    return topics;
}

// A retired topic is treated like one that does not exist, in line with Topics, which leaves it
// out of the list.
std::optional<CourseStore::Topic> CourseStore::FindTopic(int64_t topicId)
{
    auto connection = database.Acquire();
    auto find = connection->Prepare("SELECT id, name FROM topics WHERE id = ? AND retired = 0");
    find.Bind(1, topicId);
    if (!find.Step()) {
        return std::nullopt;
    }
    return Topic{find.Int(0), find.Text(1)};
}

// The query is put together from fixed text alone, with no caller's value in it. Each order ends
// in the id so that ties come out the same each time: of two recent courses created in the same
// second with ids 7 and 9, 9 comes first.
std::vector<CourseStore::Course> CourseStore::ListCourses(CourseList list)
{
    std::string sql = std::string("SELECT ") + courseColumns + " FROM courses c ";
    switch (list) {
    case CourseList::featured:
        sql += "WHERE c.featured = 1 ORDER BY c.id";
        break;
    case CourseList::topSelling:
        sql += "WHERE c.top_selling = 1 ORDER BY c.sales DESC, c.id";
        break;
    case CourseList::recent:
        sql += "WHERE c.is_new = 1 ORDER BY c.created_at DESC, c.id DESC";
        break;
    }
    auto connection = database.Acquire();
    auto statement = connection->Prepare(sql);
    return ReadCourses(statement);
}

int64_t CourseStore::CatalogueVersion()
{
    auto connection = database.Acquire();
    auto read = connection->Prepare("SELECT version FROM catalogue_version WHERE id = 1");
    // A missing row reads as version 0, so callers cannot tell it from a stored 0.
    return read.Step() ? read.Int(0) : 0;
}

std::vector<CourseStore::Course> CourseStore::TopicCourses(int64_t topicId)
{
    auto connection = database.Acquire();
    auto statement = connection->Prepare(
        std::string("SELECT ") + courseColumns + " FROM courses c WHERE c.topic_id = ? AND c.retired = 0 ORDER BY c.id");
    statement.Bind(1, topicId);
    return ReadCourses(statement);
}

// Collects courses where the user owns a lesson, an exam or a certificate. The ids go through IN,
// so a course with three bought lessons and an exam is still listed once. Retired courses are not
// filtered out: a buyer goes on seeing what they paid for.
std::vector<CourseStore::Course> CourseStore::UserCourses(int64_t userId)
{
    auto connection = database.Acquire();
    auto statement = connection->Prepare(std::string("SELECT ") + courseColumns
        + " FROM courses c WHERE c.id IN ("
          "SELECT l.course_id FROM lesson_purchases p JOIN lessons l ON l.id = p.lesson_id WHERE p.user_id = ? "
          "UNION SELECT course_id FROM course_purchases WHERE user_id = ?) ORDER BY c.id");
    statement.Bind(1, userId).Bind(2, userId);
    return ReadCourses(statement);
}

// Finds retired courses too, unlike TopicCourses, and the result does not say which they are.
// PurchaseCourseItemIn makes its own check before it sells anything.
std::optional<CourseStore::Course> CourseStore::FindCourse(int64_t courseId)
{
    auto connection = database.Acquire();
    auto statement = connection->Prepare(std::string("SELECT ") + courseColumns + " FROM courses c WHERE c.id = ?");
    statement.Bind(1, courseId);
    if (!statement.Step()) {
        return std::nullopt;
    }
    return ReadCourse(statement);
}

std::vector<CourseStore::Lesson> CourseStore::CourseLessons(int64_t courseId)
{
    auto connection = database.Acquire();
    auto statement = connection->Prepare(
        std::string("SELECT ") + lessonColumns + " FROM lessons l WHERE l.course_id = ? AND l.retired = 0 ORDER BY l.sort_order");
    statement.Bind(1, courseId);
    return ReadLessons(statement);
}

// Like FindCourse, this also returns a retired lesson; the purchase refuses it on its own.
std::optional<CourseStore::Lesson> CourseStore::FindLesson(int64_t lessonId)
{
    auto connection = database.Acquire();
    auto statement = connection->Prepare(std::string("SELECT ") + lessonColumns + " FROM lessons l WHERE l.id = ?");
    statement.Bind(1, lessonId);
    // ReadLessons does the stepping, so the statement must not be stepped here first. The id
    // matches at most one row.
    auto lessons = ReadLessons(statement);
    if (lessons.empty()) {
        return std::nullopt;
    }
    return std::move(lessons.front());
}

// Starts from the user's purchases, so lessons not bought are absent rather than marked. A lesson
// appears once because PurchaseLessonIn refuses to sell it to the same user twice.
std::vector<CourseStore::Lesson> CourseStore::UserCourseLessons(int64_t userId, int64_t courseId)
{
    auto connection = database.Acquire();
    auto statement = connection->Prepare(std::string("SELECT ") + lessonColumns
        + " FROM lessons l JOIN lesson_purchases p ON p.lesson_id = l.id "
          "WHERE p.user_id = ? AND l.course_id = ? AND l.retired = 0 ORDER BY l.sort_order");
    statement.Bind(1, userId).Bind(2, courseId);
    return ReadLessons(statement);
}

CourseStore::PurchaseOutcome CourseStore::PurchaseLesson(int64_t userId, int64_t lessonId, int64_t now)
{
    // Committed together with the purchases of other requests; see GroupCommit.
    return purchases.Run<PurchaseOutcome>(
        [&](SqlConnection& connection) { return PurchaseLessonIn(&connection, userId, lessonId, now); });
}

// Neither begins nor commits a transaction: that is left to the runner in PurchaseLesson, and the
// locks taken here last until it ends. Buyer first, course second is also the order in
// PurchaseCourseItemIn; keep the two alike, since opposite orders could deadlock.
CourseStore::PurchaseOutcome CourseStore::PurchaseLessonIn(SqlConnection* connection, int64_t userId, int64_t lessonId,
    int64_t now)
{
    // The buyer's row stays locked to the end: purchases of one user run one
    // after another, whichever process serves them. SQLite's transaction holds the
    // database's write lock from its start: there the buyer is only looked up, in the
    // read of the lesson.
    if (connection->Kind() == SqlConnection::Dialect::postgres && !LockUser(*connection, userId)) {
        return PurchaseOutcome::unknownItem;
    }
    // Waits for an import changing the lesson's course, then reads what it left.
    HoldCourseOfLesson(*connection, lessonId);
    int64_t courseId = 0;
    int64_t price = 0;
    bool owned = false;
    // With lessons at sort orders 1, 2 and 3 and only the first owned, buying the third counts one
    // missing lesson and is refused, while buying the second counts none. Retired lessons are not
    // counted, otherwise one that can no longer be bought would block the rest of the course.
    int64_t earlierMissing = 0;
    {
        // The lesson, whether the user owns it, and how many earlier lessons of its course
        // the user lacks (every one must be owned, not just some), in one read, when the
        // buyer exists.
        auto find = connection->Prepare(
            "SELECT l.course_id, l.price, "
            "CASE WHEN EXISTS (SELECT 1 FROM lesson_purchases p WHERE p.user_id = ? AND p.lesson_id = l.id) "
            "THEN 1 ELSE 0 END, "
            "(SELECT COUNT(*) FROM lessons e WHERE e.course_id = l.course_id AND e.sort_order < l.sort_order "
            "AND e.retired = 0 AND NOT EXISTS "
            "(SELECT 1 FROM lesson_purchases q WHERE q.user_id = ? AND q.lesson_id = e.id)) "
            "FROM lessons l WHERE l.id = ? AND l.retired = 0 AND EXISTS (SELECT 1 FROM users u WHERE u.id = ?)");
        // The placeholders are positional, so the user id is bound three times: for ownership, for
        // the earlier lessons and for the buyer's existence.
        find.Bind(1, userId).Bind(2, userId).Bind(3, lessonId).Bind(4, userId);
        // No row can mean a lesson that is unknown or retired, or a buyer who does not exist. On
        // SQLite this is the buyer's only check, as the lock above is skipped there.
        if (!find.Step()) {
            return PurchaseOutcome::unknownItem;
        }
        courseId = find.Int(0);
        price = find.Int(1);
        owned = find.Int(2) != 0;
        earlierMissing = find.Int(3);
    }
    // Tested before the earlier lessons, so someone who owns this lesson but lacks an earlier one
    // is told alreadyOwned.
    if (owned) {
        return PurchaseOutcome::alreadyOwned;
    }
    if (earlierMissing > 0) {
        return PurchaseOutcome::previousNotOwned;
    }
    // Runs between the checks and the first write, with the locks still held.
    if (purchaseHook) {
        purchaseHook();
    }
    // Spending comes before the purchase is recorded, so a buyer short of points gets no purchase
    // row. The reference names the item, for example "lesson:12" for lesson 12.
    if (!PointsLedger::Spend(*connection, userId, price, "lesson", "lesson:" + std::to_string(lessonId), now)) {
        return PurchaseOutcome::insufficientPoints;
    }
    // Keeps the price paid at this moment; a later change of the lesson's price does not alter it.
    connection->Prepare("INSERT INTO lesson_purchases (user_id, lesson_id, price, created_at) VALUES (?, ?, ?, ?)")
        .Bind(1, userId)
        .Bind(2, lessonId)
        .Bind(3, price)
        .Bind(4, now)
        .Run();
    // Counts lessons sold, so one buyer taking three lessons of a course adds 3. ListCourses
    // orders the top-selling list by it.
    connection->Prepare("UPDATE courses SET sales = sales + 1 WHERE id = ?").Bind(1, courseId).Run();
    return PurchaseOutcome::success;
}

CourseStore::PurchaseOutcome CourseStore::PurchaseCourseItem(int64_t userId, int64_t courseId, CourseItem item,
    const std::string& certificateName, const std::string& certificateEmail, int64_t now)
{
    return purchases.Run<PurchaseOutcome>([&](SqlConnection& connection) {
        return PurchaseCourseItemIn(&connection, userId, courseId, item, certificateName, certificateEmail, now);
    });
}

// Sells the exam, the certificate or both at once, within the runner's transaction. The buyer is
// locked on either database here, because the query for the price does not check that the user
// exists.
CourseStore::PurchaseOutcome CourseStore::PurchaseCourseItemIn(SqlConnection* connection, int64_t userId, int64_t courseId,
    CourseItem item, const std::string& certificateName, const std::string& certificateEmail, int64_t now)
{
    // The buyer's row stays locked to the end: purchases of one user run one
    // after another, whichever process serves them.
    if (!LockUser(*connection, userId)) {
        return PurchaseOutcome::unknownItem;
    }
    // Waits for an import removing the course, then sees it gone.
    HoldCourse(*connection, courseId);
    int64_t price = 0;
    {
        auto find = connection->Prepare(
            "SELECT exam_price, certificate_price, exam_certificat_price FROM courses WHERE id = ? AND retired = 0");
        find.Bind(1, courseId);
        if (!find.Step()) {
            return PurchaseOutcome::unknownItem;
        }
        // The bundle has a price column of its own; it is not the sum of the other two.
        price = item == CourseItem::exam ? find.Int(0) : item == CourseItem::certificate ? find.Int(1) : find.Int(2);
    }
    // The kinds to be recorded, one row each: the exam alone gives "exam", the certificate alone
    // "certificate", and the bundle both, exam first.
    std::vector<std::string> kinds;
    if (item != CourseItem::certificate) {
        kinds.push_back("exam");
    }
    if (item != CourseItem::exam) {
        kinds.push_back("certificate");
    }
    // Owning either part refuses the whole bundle, so nobody pays the bundle price for something
    // they partly have. All kinds are checked before any points are spent.
    for (const std::string& kind : kinds) {
        auto owned = connection->Prepare("SELECT 1 FROM course_purchases WHERE user_id = ? AND course_id = ? AND kind = ?");
        owned.Bind(1, userId).Bind(2, courseId).Bind(3, kind);
        if (owned.Step()) {
            return PurchaseOutcome::alreadyOwned;
        }
    }
    if (purchaseHook) {
        purchaseHook();
    }
    // The ledger gets a single entry even for a bundle, under the kind "both", while
    // course_purchases gets one row per part.
    const char* kind = item == CourseItem::exam ? "exam" : item == CourseItem::certificate ? "certificate" : "both";
    if (!PointsLedger::Spend(*connection, userId, price, kind, "course:" + std::to_string(courseId), now)) {
        return PurchaseOutcome::insufficientPoints;
    }
    // For a bundle at 300 the exam row holds 300 and the certificate row 0, so the sum of the rows
    // equals the points spent.
    for (size_t i = 0; i < kinds.size(); ++i) {
        // A bundle records its whole price on the first row.
        const bool certificate = kinds[i] == "certificate";
        auto insert = connection->Prepare(
            "INSERT INTO course_purchases (user_id, course_id, kind, price, certificate_name, certificate_email, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert.Bind(1, userId).Bind(2, courseId).Bind(3, kinds[i]).Bind(4, i == 0 ? price : 0);
        if (certificate && item == CourseItem::certificate) {
            insert.Bind(5, certificateName).Bind(6, certificateEmail);
        } else {
            insert.BindNull(5).BindNull(6);
        }
        insert.Bind(7, now).Run();
    }
    return PurchaseOutcome::success;
}

// Credits a reward at most once per source and tid, in a transaction of its own. Each return
// before the commit undoes whatever was written. For an unknown user the outcome goes back as
// constructed, with neither kind nor balance set here.
RewardOutcome CourseStore::Reward(int64_t userId, int64_t points, const std::string& source, const std::string& tid, int64_t now)
{
    // Points are read back as 32-bit integers by the app: a larger balance would lock the user out.
    constexpr int64_t maxBalance = PointsLedger::maxBalance;
    auto connection = database.Acquire();
    SqlTransaction transaction(*connection);
    RewardOutcome outcome;
    // Read under the lock, so the balance checked against the limit below is still the one the
    // UPDATE adds to.
    const auto balance = PointsLedger::LockedBalance(*connection, userId);
    if (!balance) {
        return outcome;
    }
    outcome.balance = *balance;
    // The insert doubles as the test for a repeat: a source and tid already recorded add no row,
    // even if the earlier reward went to another user. The count of changes must be read before
    // another statement runs.
    connection->Prepare("INSERT INTO rewards (user_id, points, source, created_at, tid) VALUES (?, ?, ?, ?, ?) "
                        "ON CONFLICT (source, tid) DO NOTHING")
        .Bind(1, userId)
        .Bind(2, points)
        .Bind(3, source)
        .Bind(4, now)
        .Bind(5, tid)
        .Run();
    if (connection->Changes() != 1) {
        outcome.kind = RewardOutcome::repeated;
        return outcome;
    }
    // Written as a subtraction so that adding to a large balance cannot overflow. With a limit of
    // 100 and 30 points, a balance of 70 passes and 71 is refused. The rollback removes the reward
    // row as well, so the same tid can be credited later once the balance has room.
    if (outcome.balance > maxBalance - points) {
        outcome.kind = RewardOutcome::overflow;
        return outcome; // rolled back with the transaction
    }
    connection->Prepare("UPDATE users SET points = points + ? WHERE id = ?").Bind(1, points).Bind(2, userId).Run();
    PointsLedger::Append(*connection, userId, "reward", points, "reward:" + source + ":" + tid, std::nullopt, now);
    // Follows the UPDATE by arithmetic instead of a second read; the lock held since the balance
    // was read makes the two agree.
    outcome.balance += points;
    outcome.kind = RewardOutcome::credited;
    transaction.Commit();
    return outcome;
}
