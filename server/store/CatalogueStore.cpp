/*
 * Moves the whole course catalogue between the database and a CatalogueFile, matching records by
 * their operator keys. Export reads what is on show; Import makes the database equal to the file
 * in one transaction, updating known keys, adding new ones and deleting or retiring the rest. What
 * users have bought limits this: Import collects refusals, and if there are any it returns without
 * committing. On PostgreSQL it first locks the courses whose changes could clash with purchases,
 * and reads ownership only after that. Picture fetches one course's stored picture.
 */
#include "server/store/CatalogueStore.h"

#include "server/store/ReadSnapshot.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// Any fixed number, distinct from the migrations' lock: imports on one PostgreSQL
// database take their turns.
constexpr int64_t importLockKey = 0x436174616c6f67; // "Catalog"

using Picture = CatalogueFile::Picture;

// A row as it stood before the import wrote anything; the maps of these are not refreshed, so
// later checks compare with the old state.
struct Existing {
    int64_t id = 0;
    bool retired = false;
    // Filled for lessons only; topics and courses leave it 0.
    int64_t order = 0;
};

// The users for whom `order` (lesson ids, 0 for a new lesson) puts a lesson they do not
// own before one they own: the app counts a user's lessons from the first.
std::set<int64_t> OutOfOrderOwners(const std::vector<int64_t>& order,
    const std::unordered_map<int64_t, std::vector<int64_t>>& owners)
{
    // For each user, the places in `order` of the lessons they own, in rising order because the
    // outer loop climbs. A new lesson's 0 is expected to match no owner.
    std::map<int64_t, std::vector<size_t>> positions;
    for (size_t i = 0; i < order.size(); ++i) {
        if (auto it = owners.find(order[i]); it != owners.end()) {
            for (int64_t user : it->second) {
                positions[user].push_back(i);
            }
        }
    }
    std::set<int64_t> found;
    for (const auto& [user, owned] : positions) {
        // Owned lessons fill the front exactly when the last place plus one equals their number.
        // Owning places 0 and 1 gives 1 + 1 = 2, which is in order; owning 0 and 2 gives 3 against
        // 2, so a gap lies before the last one. This counts on one purchase row for each user and
        // lesson.
        if (owned.back() + 1 != owned.size()) {
            found.insert(user);
        }
    }
    return found;
}

// Holds, until the import commits, the locks and rows of the courses whose lessons it reorders or
// removes and of the courses it takes away; purchases of them wait (see CourseStore), so
// the ownership read next stays true to the end. Other courses sell on meanwhile.
void HoldChangedCourses(SqlConnection& connection, const CatalogueFile& catalogue,
    const std::unordered_map<std::string, Existing>& courses,
    const std::unordered_map<int64_t, std::unordered_map<std::string, Existing>>& lessons)
{
    // A set, so that the ids come out in rising order for the locking below; two transactions that
    // lock in the same order cannot block each other in a circle.
    std::set<int64_t> held;
    std::unordered_set<std::string> kept;
    for (const auto& course : catalogue.courses) {
        kept.insert(course.key);
        const auto found = courses.find(course.key);
        // A course new to the database has no owners yet, so there is nothing to hold.
        if (found == courses.end()) {
            continue;
        }
        const auto existing = lessons.find(found->second.id);
        if (existing == lessons.end()) {
            continue;
        }
        std::vector<std::pair<int64_t, std::string>> before;
        for (const auto& [key, lesson] : existing->second) {
            if (!lesson.retired) {
                before.emplace_back(lesson.order, key);
            }
        }
        std::sort(before.begin(), before.end());
        // Lessons only added after the ones on show change nobody's standing.
        bool unchanged = before.size() <= course.lessons.size();
        // The lessons on show must be a prefix of the file's. With a, b on show, the file's a, b,
        // c leaves the course unheld, while b, a or just a makes it held.
        for (size_t i = 0; unchanged && i < before.size(); ++i) {
            unchanged = course.lessons[i].key == before[i].second;
        }
        if (!unchanged) {
            held.insert(found->second.id);
        }
    }
    // Courses missing from the file are about to be deleted or retired; those already retired are
    // left alone by the import and need no lock.
    for (const auto& [key, existing] : courses) {
        if (!kept.count(key) && !existing.retired) {
            held.insert(existing.id);
        }
    }
    // In id order, as every import takes them.
    static const std::string lock = "SELECT pg_advisory_xact_lock(" + CatalogueStore::CourseLockArguments("CAST(? AS BIGINT)") + ")";
    for (int64_t id : held) {
        // Both the advisory lock and the row lock last until the transaction ends, so nothing here
        // has to release them.
        connection.Prepare(lock).Bind(1, id).Run();
        connection.Prepare("SELECT 1 FROM courses WHERE id = ? FOR UPDATE").Bind(1, id).Run();
    }
}

std::string Quoted(const std::string& key)
{
    return "\"" + key + "\"";
}

} // namespace

// Builds the courses first and then attaches pictures and lessons to them by id. Retired courses
// and lessons are left out, and the position in each list carries the order that Import later
// turns back into sort_order.
CatalogueFile CatalogueStore::Export(SqlConnection& connection)
{
    CatalogueFile catalogue;
    // Must live until the last query, so that topics, courses, pictures and lessons all come from
    // one state of the database.
    ReadSnapshot snapshot(connection);
    // Holds the keys of retired topics too, although only the others are listed in the result.
    std::unordered_map<int64_t, std::string> topicKeys;
    {
        auto rows = connection.Prepare("SELECT id, key, name, retired FROM topics ORDER BY sort_order, id");
        while (rows.Step()) {
            topicKeys[rows.Int(0)] = rows.Text(1);
            if (rows.Int(3) == 0) {
                catalogue.topics.push_back({rows.Text(1), rows.Text(2)});
            }
        }
    }
    // Place of each exported course in the list, by id. Rows of the two later queries that belong
    // to a retired course find no entry here and are skipped.
    std::unordered_map<int64_t, size_t> courseIndex;
    {
        auto rows = connection.Prepare(
            "SELECT id, key, topic_id, name, description, picture, picture_url, exam_price, certificate_price, "
            "exam_certificat_price, featured FROM courses WHERE retired = 0 ORDER BY id");
        while (rows.Step()) {
            CatalogueFile::Course course;
            course.key = rows.Text(1);
            course.topic = topicKeys[rows.Int(2)];
            course.name = rows.Text(3);
            course.description = rows.Text(4);
            // An address takes precedence over the drawn kinds, and a picture found in
            // course_pictures below replaces either. Import therefore has to clear whatever a
            // course no longer uses.
            if (auto address = rows.OptionalText(6)) {
                course.picture.kind = Picture::Kind::address;
                course.picture.value = *address;
            } else {
                course.picture.kind = rows.Text(5) == "jpg" ? Picture::Kind::drawnJpeg : Picture::Kind::drawnPng;
            }
            course.examPrice = rows.Int(7);
            course.certificatePrice = rows.Int(8);
            course.examCertificatePrice = rows.Int(9);
            course.featured = rows.Int(10) != 0;
            courseIndex[rows.Int(0)] = catalogue.courses.size();
            catalogue.courses.push_back(std::move(course));
        }
    }
    {
        auto rows = connection.Prepare("SELECT course_id, content_type, data FROM course_pictures");
        while (rows.Step()) {
            auto it = courseIndex.find(rows.Int(0));
            auto bytes = CatalogueFile::DecodeBase64(rows.Text(2));
            // Data that does not decode is passed over, and the course keeps the kind set from its
            // own row.
            if (it != courseIndex.end() && bytes) {
                auto& picture = catalogue.courses[it->second].picture;
                picture.kind = Picture::Kind::stored;
                picture.contentType = rows.Text(1);
                picture.value = std::move(*bytes);
            }
        }
    }
    {
        auto rows = connection.Prepare(
            "SELECT course_id, key, title, description, video_url, price FROM lessons WHERE retired = 0 "
            "ORDER BY course_id, sort_order");
        while (rows.Step()) {
            auto it = courseIndex.find(rows.Int(0));
            if (it == courseIndex.end()) {
                continue;
            }
            catalogue.courses[it->second].lessons.push_back(
                {rows.Text(1), rows.Text(2), rows.Text(3), rows.Text(4), rows.Int(5)});
        }
    }
    return catalogue;
}

// Takes SQL text, not a value, and pastes it in as it is, so a caller passes a placeholder or a
// column. Both sides that wait for each other must build their keys here. Id 5 and id 2147483652
// both give the second key 5, since MOD takes 2147483647 off the latter.
std::string CatalogueStore::CourseLockArguments(const std::string& courseId)
{
    // Two 32-bit keys, a space apart from the one-key locks; ids past 32 bits share a key
    // now and then, which only makes one wait for the other.
    return "1131375724, CAST(MOD(" + courseId + ", 2147483647) AS INTEGER)";
}

// The order is fixed: take the locks, read the old state, read ownership, write topics, then
// courses with their lessons, then deal with courses and finally topics that are gone. Refusals
// are gathered along the way instead of stopping at the first, so the operator sees all of them at
// once. Leaving before Commit undoes every write.
CatalogueStore::ImportResult CatalogueStore::Import(SqlConnection& connection, const CatalogueFile& catalogue,
    const ImportOptions& options)
{
    ImportResult result;
    SqlTransaction transaction(connection);
    if (connection.Kind() == SqlConnection::Dialect::postgres) {
        // SQLite's write lock, taken by the transaction, already keeps a second import waiting.
        connection.Prepare("SELECT pg_advisory_xact_lock(?)").Bind(1, importLockKey).Run();
    }

    std::unordered_map<std::string, Existing> topics;
    {
        // Retired rows are read as well, here and for courses and lessons, so a key that returns
        // to the file revives its old row and id instead of adding a second one.
        auto rows = connection.Prepare("SELECT id, key, retired FROM topics");
        while (rows.Step()) {
            topics[rows.Text(1)] = {rows.Int(0), rows.Int(2) != 0};
        }
    }
    std::unordered_map<std::string, Existing> courses;
    {
        auto rows = connection.Prepare("SELECT id, key, retired FROM courses");
        while (rows.Step()) {
            courses[rows.Text(1)] = {rows.Int(0), rows.Int(2) != 0};
        }
    }
    std::unordered_map<int64_t, std::unordered_map<std::string, Existing>> lessons;
    {
        auto rows = connection.Prepare("SELECT id, course_id, key, retired, sort_order FROM lessons");
        while (rows.Step()) {
            lessons[rows.Int(1)][rows.Text(2)] = {rows.Int(0), rows.Int(3) != 0, rows.Int(4)};
        }
    }
    // Has to come before `owners` is read: a purchase finishing between that read and the lock
    // would be missed, and its lesson could be deleted as unowned.
    if (connection.Kind() == SqlConnection::Dialect::postgres) {
        HoldChangedCourses(connection, catalogue, courses, lessons);
    }
    std::unordered_map<int64_t, std::vector<int64_t>> owners;
    {
        auto rows = connection.Prepare("SELECT lesson_id, user_id FROM lesson_purchases");
        while (rows.Step()) {
            owners[rows.Int(0)].push_back(rows.Int(1));
        }
    }
    std::unordered_set<int64_t> ownedCourses;
    {
        // A course counts as owned through a purchase of its own or of any of its lessons, retired
        // lessons included.
        auto rows = connection.Prepare("SELECT course_id FROM course_purchases UNION "
                                       "SELECT l.course_id FROM lesson_purchases p JOIN lessons l ON l.id = p.lesson_id");
        while (rows.Step()) {
            ownedCourses.insert(rows.Int(0));
        }
    }
    std::unordered_set<int64_t> pictured;
    {
        auto rows = connection.Prepare("SELECT course_id FROM course_pictures");
        while (rows.Step()) {
            pictured.insert(rows.Int(0));
        }
    }
    // Runs once, after all reads and before the first write, while the locks are already held; a
    // slow callback keeps purchases of the held courses waiting.
    if (options.onWriting) {
        options.onWriting();
    }

    // Serves twice: it gives courses the id of their topic, and at the end its keys tell which
    // topics the file kept. Topics are therefore written first.
    std::unordered_map<std::string, int64_t> topicIds;
    for (size_t i = 0; i < catalogue.topics.size(); ++i) {
        const auto& topic = catalogue.topics[i];
        const int64_t order = static_cast<int64_t>(i) + 1;
        if (auto it = topics.find(topic.key); it != topics.end()) {
            connection.Prepare("UPDATE topics SET name = ?, sort_order = ?, retired = 0 WHERE id = ?")
                .Bind(1, topic.name)
                .Bind(2, order)
                .Bind(3, it->second.id)
                .Run();
            topicIds[topic.key] = it->second.id;
            ++result.updated;
        } else {
            auto insert = connection.Prepare("INSERT INTO topics (name, sort_order, key) VALUES (?, ?, ?) RETURNING id");
            insert.Bind(1, topic.name).Bind(2, order).Bind(3, topic.key);
            insert.Step();
            topicIds[topic.key] = insert.Int(0);
            ++result.added;
        }
    }

    std::unordered_set<std::string> keptCourses;
    for (size_t c = 0; c < catalogue.courses.size(); ++c) {
        const auto& course = catalogue.courses[c];
        keptCourses.insert(course.key);
        // Everything but a drawn or stored JPEG is noted as "png", including a picture given by
        // address, for which Export looks at picture_url first.
        const std::string pictureType = course.picture.kind == Picture::Kind::drawnJpeg
                || (course.picture.kind == Picture::Kind::stored && course.picture.contentType == "image/jpeg")
            ? "jpg"
            : "png";
        // Empty for every other kind, so a course that moves away from an address also loses the
        // old one.
        std::optional<std::string> address;
        if (course.picture.kind == Picture::Kind::address) {
            address = course.picture.value;
        }
        // A course's own values, in column order from `first` on.
        const auto bindCourse = [&](SqlConnection::Statement& statement, int first) -> SqlConnection::Statement& {
            // at() throws for a topic the catalogue does not list, which ends the import before
            // the commit.
            return statement.Bind(first, topicIds.at(course.topic))
                .Bind(first + 1, course.name)
                .Bind(first + 2, course.description)
                .Bind(first + 3, pictureType)
                .BindOptional(first + 4, address)
                .Bind(first + 5, course.examPrice)
                .Bind(first + 6, course.certificatePrice)
                .Bind(first + 7, course.examCertificatePrice)
                .Bind(first + 8, course.featured ? 1 : 0);
        };
        int64_t courseId = 0;
        const auto found = courses.find(course.key);
        const bool existed = found != courses.end();
        if (existed) {
            courseId = found->second.id;
            auto update = connection.Prepare(
                "UPDATE courses SET topic_id = ?, name = ?, description = ?, picture = ?, picture_url = ?, "
                "exam_price = ?, certificate_price = ?, exam_certificat_price = ?, featured = ?, retired = 0 "
                // A course left as it was keeps its row unlocked: its purchases go on.
                "WHERE id = ? AND (topic_id IS DISTINCT FROM ? OR name IS DISTINCT FROM ? "
                "OR description IS DISTINCT FROM ? OR picture IS DISTINCT FROM ? OR picture_url IS DISTINCT FROM ? "
                "OR exam_price IS DISTINCT FROM ? OR certificate_price IS DISTINCT FROM ? "
                "OR exam_certificat_price IS DISTINCT FROM ? OR featured IS DISTINCT FROM ? OR retired <> 0)");
            // The nine values fill places 1 to 9, the id is 10, and the same nine fill 11 to 19
            // for the comparison. A new column must go into both lists and the binder, and shifts
            // these numbers as well as those of the INSERT. IS DISTINCT FROM is needed because
            // picture_url may be NULL, for which <> would give no answer.
            bindCourse(update, 1).Bind(10, courseId);
            bindCourse(update, 11).Run();
            // Counts the courses matched by key, even when the condition left the row untouched.
            ++result.updated;
        } else {
            auto insert = connection.Prepare(
                "INSERT INTO courses (topic_id, name, description, picture, picture_url, exam_price, certificate_price, "
                "exam_certificat_price, featured, top_selling, is_new, sales, created_at, key) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1, 0, ?, ?) RETURNING id");
            bindCourse(insert, 1).Bind(10, options.now).Bind(11, course.key);
            insert.Step();
            courseId = insert.Int(0);
            ++result.added;
        }
        if (course.picture.kind == Picture::Kind::stored) {
            connection
                .Prepare("INSERT INTO course_pictures (course_id, content_type, data) VALUES (?, ?, ?) "
                         "ON CONFLICT (course_id) DO UPDATE SET content_type = excluded.content_type, data = excluded.data")
                .Bind(1, courseId)
                .Bind(2, course.picture.contentType)
                .Bind(3, CatalogueFile::EncodeBase64(course.picture.value))
                .Run();
        } else if (pictured.count(courseId)) {
            // A leftover row would win over the new kind in Export and still be found by Picture.
            connection.Prepare("DELETE FROM course_pictures WHERE course_id = ?").Bind(1, courseId).Run();
        }

        // For a course just added this creates an empty map, so the steps below need no case of
        // their own for it.
        auto& existingLessons = lessons[courseId];
        // Moving lessons out of the way rewrites their part of the (course, order) key, which
        // locks them against the purchases' own check of the lesson: only when a place of the
        // new order is held by another row.
        bool placesTaken = false;
        {
            // Which lesson stands at each place, retired ones included, because they may still
            // occupy a positive place. Places already moved to -id are out of the way and ignored.
            std::unordered_map<int64_t, int64_t> holder;
            for (const auto& [key, existing] : existingLessons) {
                if (existing.order > 0) {
                    holder[existing.order] = existing.id;
                }
            }
            for (size_t l = 0; l < course.lessons.size() && !placesTaken; ++l) {
                const auto it = existingLessons.find(course.lessons[l].key);
                // With a, b at places 1 and 2, the file's a, c, b wants c at 2 where b stands, so
                // places are taken. The file's a, b, c only needs the free place 3, and nothing
                // has to move.
                const auto held = holder.find(static_cast<int64_t>(l) + 1);
                placesTaken = held != holder.end() && (it == existingLessons.end() || held->second != it->second.id);
            }
        }
        // Ids are unique, so -id cannot collide within the course, and the updates below can then
        // assign 1, 2, 3 in any order of rows. Without this, swapping two lessons would hit the
        // unique key at the first update.
        if (placesTaken) {
            // Out of the way of the new order; lessons that stay take theirs back below.
            connection.Prepare("UPDATE lessons SET sort_order = -id WHERE course_id = ? AND sort_order > 0")
                .Bind(1, courseId)
                .Run();
        }
        std::unordered_set<std::string> keptLessons;
        for (size_t l = 0; l < course.lessons.size(); ++l) {
            const auto& lesson = course.lessons[l];
            keptLessons.insert(lesson.key);
            const int64_t order = static_cast<int64_t>(l) + 1;
            if (auto it = existingLessons.find(lesson.key); it != existingLessons.end()) {
                connection
                    .Prepare("UPDATE lessons SET title = ?, description = ?, video_url = ?, price = ?, sort_order = ?, "
                             "retired = 0 WHERE id = ?")
                    .Bind(1, lesson.title)
                    .Bind(2, lesson.description)
                    .Bind(3, lesson.videoUrl)
                    .Bind(4, lesson.price)
                    .Bind(5, order)
                    .Bind(6, it->second.id)
                    .Run();
                ++result.updated;
            } else {
                connection
                    .Prepare("INSERT INTO lessons (course_id, title, description, video_url, price, sort_order, key) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)")
                    .Bind(1, courseId)
                    .Bind(2, lesson.title)
                    .Bind(3, lesson.description)
                    .Bind(4, lesson.videoUrl)
                    .Bind(5, lesson.price)
                    .Bind(6, order)
                    .Bind(7, lesson.key)
                    .Run();
                ++result.added;
            }
        }
        if (!existingLessons.empty()) {
            // Owners must still hold the first lessons of the course; an order that was
            // already off for a user (see check) does not block the import.
            std::vector<std::pair<int64_t, int64_t>> before;
            // Lessons already retired are not part of the old order, so a user who owns only such
            // a lesson does not count as off before.
            for (const auto& [key, existing] : existingLessons) {
                if (!existing.retired) {
                    before.emplace_back(existing.order, existing.id);
                }
            }
            std::sort(before.begin(), before.end());
            std::vector<int64_t> oldOrder;
            for (const auto& entry : before) {
                oldOrder.push_back(entry.second);
            }
            std::vector<int64_t> newOrder;
            for (const auto& lesson : course.lessons) {
                auto it = existingLessons.find(lesson.key);
                // A new lesson has no id yet and goes in as 0: nobody owns it, but it still takes
                // up a place, which is what reveals it standing before an owned one.
                newOrder.push_back(it == existingLessons.end() ? 0 : it->second.id);
            }
            const auto wasOff = OutOfOrderOwners(oldOrder, owners);
            size_t broken = 0;
            for (int64_t user : OutOfOrderOwners(newOrder, owners)) {
                // Adds one only for a user whose order was right before. If a user owns just the
                // first lesson and the file puts a new one ahead of it, their place becomes 1, 1 +
                // 1 differs from 1, and they are counted.
                broken += !wasOff.count(user);
            }
            if (broken > 0) {
                result.refusals.push_back("courses[" + std::to_string(c) + "] (course " + Quoted(course.key)
                    + "): the new order puts a lesson before lessons that " + std::to_string(broken)
                    + (broken == 1 ? " user owns" : " users own") + " without it; users own a course's first lessons, "
                    + "so add or move lessons after the ones they own");
            }
        }
        // Sorted, so refusals come in a stable order.
        std::map<std::string, Existing> gone;
        // Lessons retired by an earlier import are skipped, so importing the same file again
        // neither refuses nor counts them a second time.
        for (const auto& [key, existing] : existingLessons) {
            if (!keptLessons.count(key) && !existing.retired) {
                gone.emplace(key, existing);
            }
        }
        for (const auto& [key, existing] : gone) {
            const size_t ownerCount = owners.count(existing.id) ? owners[existing.id].size() : 0;
            // Only a lesson nobody owns is deleted. With owners the row has to stay for their
            // purchases, so it is retired if the option permits and refused otherwise.
            if (ownerCount == 0) {
                connection.Prepare("DELETE FROM lessons WHERE id = ?").Bind(1, existing.id).Run();
                ++result.removed;
            } else if (!options.allowRemovingOwned) {
                result.refusals.push_back("courses[" + std::to_string(c) + "] (course " + Quoted(course.key) + "): lesson "
                    + Quoted(key) + " (id " + std::to_string(existing.id) + ") is owned by " + std::to_string(ownerCount)
                    + (ownerCount == 1 ? " user" : " users") + "; removing it needs --allow-removing-owned");
            } else {
                // Its sort_order is left alone, either -id or its old place; a later import that
                // needs that place finds it among the holders and moves it.
                connection.Prepare("UPDATE lessons SET retired = 1 WHERE id = ?").Bind(1, existing.id).Run();
                ++result.retired;
            }
        }
        // Reports progress counted from 1, before the commit, so a course reported here can still
        // be rolled back.
        if (options.onCourseWritten) {
            options.onCourseWritten(c + 1, catalogue.courses.size());
        }
    }

    // Sorted by key for the same reason as the lessons: refusals keep a stable order from run to
    // run.
    std::map<std::string, Existing> goneCourses;
    for (const auto& [key, existing] : courses) {
        if (!keptCourses.count(key) && !existing.retired) {
            goneCourses.emplace(key, existing);
        }
    }
    for (const auto& [key, existing] : goneCourses) {
        // Rows that carry the course's id go before the course itself, so none is left pointing at
        // a course that no longer exists.
        if (!ownedCourses.count(existing.id)) {
            connection.Prepare("DELETE FROM lessons WHERE course_id = ?").Bind(1, existing.id).Run();
            connection.Prepare("DELETE FROM course_pictures WHERE course_id = ?").Bind(1, existing.id).Run();
            connection.Prepare("DELETE FROM courses WHERE id = ?").Bind(1, existing.id).Run();
            ++result.removed;
        } else if (!options.allowRemovingOwned) {
            result.refusals.push_back("course " + Quoted(key) + " (id " + std::to_string(existing.id)
                + ") is owned by users and is not in the file; removing it needs --allow-removing-owned");
        } else {
            // Out of every list; its owners still reach it through their own courses.
            connection.Prepare("UPDATE courses SET retired = 1, featured = 0, top_selling = 0, is_new = 0 WHERE id = ?")
                .Bind(1, existing.id)
                .Run();
            ++result.retired;
        }
    }
    // Checked only after all courses, so the list is complete. The counters in the result still
    // hold the work that is being undone and mean nothing beside refusals.
    if (!result.refusals.empty()) {
        return result; // rolled back with the transaction
    }

    // Waits until courses have been moved or deleted, since a topic can go only once no course
    // names it.
    std::map<std::string, Existing> goneTopics;
    for (const auto& [key, existing] : topics) {
        if (!topicIds.count(key) && !existing.retired) {
            goneTopics.emplace(key, existing);
        }
    }
    for (const auto& [key, existing] : goneTopics) {
        bool referenced = false;
        {
            // Looks at retired courses as well: a course kept for its owners still names its
            // topic, which is then retired instead of deleted.
            auto used = connection.Prepare("SELECT 1 FROM courses WHERE topic_id = ?");
            used.Bind(1, existing.id);
            referenced = used.Step();
        }
        if (referenced) {
            connection.Prepare("UPDATE topics SET retired = 1 WHERE id = ?").Bind(1, existing.id).Run();
            ++result.retired;
        } else {
            connection.Prepare("DELETE FROM topics WHERE id = ?").Bind(1, existing.id).Run();
            ++result.removed;
        }
    }
    // The catalogue is the operator's from now on: the demo's seed never joins it.
    connection.Exec("INSERT INTO meta (key, value) VALUES ('seeded', '1') ON CONFLICT (key) DO NOTHING");
    // Also ends the PostgreSQL locks taken above, which lets waiting purchases and the next import
    // go on.
    transaction.Commit();
    return result;
}

// Gives nullopt both when the course has no stored picture and when its data does not decode; the
// caller cannot tell the two apart.
std::optional<CatalogueStore::StoredPicture> CatalogueStore::Picture(SqlConnection& connection, int64_t courseId)
{
    auto row = connection.Prepare("SELECT content_type, data FROM course_pictures WHERE course_id = ?");
    row.Bind(1, courseId);
    if (!row.Step()) {
        return std::nullopt;
    }
    auto bytes = CatalogueFile::DecodeBase64(row.Text(1));
    if (!bytes) {
        return std::nullopt;
    }
    return StoredPicture {row.Text(0), std::move(*bytes)};
}
