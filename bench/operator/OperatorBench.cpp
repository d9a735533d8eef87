// What the operator's tools cost, as ratios measured in one run on each backend:
//   catalogue_import: reading, checking and importing a file of 10,000 courses with 20
//     lessons each into an empty catalogue, against a plain bulk insert of the same rows
//     (one transaction of prepared INSERTs) by the same backend; goal at most 1.5x.
//   purchase_ledger: a lesson purchase through the store, which writes its ledger row,
//     against the same purchase without it (the statements of the purchase before the
//     ledger, run the same way through the group commit); goal at most 1.1x. Measured
//     from one thread (every purchase its own commit) and from eight (commits shared).
// Each side runs in turns with the other; the ratio is of the medians.

#include "bench/support/BenchSmoke.h"
#include "server/admin/CatalogueFile.h"
#include "server/store/CatalogueStore.h"
#include "server/store/CourseStore.h"
#include "server/store/Database.h"
#include "server/store/GroupCommit.h"
#include "tests/support/PostgresInstance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A smoke run covers 100 courses with 5 lessons each (500 lessons) in one round, where a full run
// covers 10,000 with 20 (200,000 lessons) in three. With one round the median is simply that
// round's time.
const bool smoke = BenchSmoke();
const int courseCount = smoke ? 100 : 10000;
const int lessonsPerCourse = smoke ? 5 : 20;
const int rounds = smoke ? 1 : 3;

// `fresh` is called anew for each database a measure opens, so each call has to give settings for
// a database that nothing else has written to. CatalogueImport calls it twice per round and needs
// two separate, empty catalogues.
struct Backend {
    const char* name;
    // A fresh database's settings.
    std::function<Database::Settings()> fresh;
};

// Times whatever the callable does, including destructors of its locals. Setup that should stay
// out of a figure has to happen before the call.
double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes its values by copy, so sorting leaves the caller's list in run order. Three values give
// index 1, the middle one; an even count would give the upper of the two middle values. The list
// must not be empty, which holds because `rounds` is at least 1.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A ratio above 1 means the candidate is slower: 3.0 s against 2.0 s prints as 1.50x. The goal is
// only printed next to it and does not affect the exit status.
void Report(const std::string& name, double ratio, double goal, double candidate, double baseline)
{
    std::printf("%s: %.2fx ≤%.2f   (%.3f s against %.3f s)\n", name.c_str(), ratio, goal, candidate, baseline);
    std::fflush(stdout);
}

// Builds the same text on each run with the same sizes, so runs are comparable. Lesson keys repeat
// from course to course ("lesson-0" occurs in each), while course and topic keys are distinct.
std::string CatalogueText()
{
    CatalogueFile catalogue;
    for (int t = 0; t < 10; ++t) {
        catalogue.topics.push_back({"topic-" + std::to_string(t), "الموضوع رقم " + std::to_string(t)});
    }
    for (int c = 0; c < courseCount; ++c) {
        CatalogueFile::Course course;
        course.key = "course-" + std::to_string(c);
        // Course 23 goes to topic-3. BulkInsert repeats this modulo instead of looking topics up
        // by key, so the two must change together.
        course.topic = "topic-" + std::to_string(c % 10);
        course.name = "دورة رقم " + std::to_string(c);
        course.description = "وصف قصير للدورة رقم " + std::to_string(c) + " وما يتعلمه الطالب فيها";
        course.examPrice = 30;
        course.certificatePrice = 40;
        course.examCertificatePrice = 60;
        course.featured = c % 1000 == 0;
        for (int l = 0; l < lessonsPerCourse; ++l) {
            course.lessons.push_back({"lesson-" + std::to_string(l), "الدرس " + std::to_string(l + 1),
                "شرح الدرس " + std::to_string(l + 1), "https://www.youtube.com/watch?v=v" + std::to_string(c) + "x" + std::to_string(l),
                10 + l});
        }
        catalogue.courses.push_back(std::move(course));
    }
    return catalogue.ToJson();
}

// Opens an unseeded database, so the only rows measured are the catalogue's. On failure it prints
// the reason and returns null, which the caller has to check.
std::unique_ptr<Database> Empty(const Backend& backend)
{
    auto settings = backend.fresh();
    settings.seed = false;
    settings.poolSize = 2;
    auto database = std::make_unique<Database>(settings);
    if (auto failure = database->Open()) {
        std::fprintf(stderr, "%s: %s\n", backend.name, failure->c_str());
        return nullptr;
    }
    return database;
}

// The rows of `catalogue` written as plainly as the backend allows.
void BulkInsert(SqlConnection& connection, const CatalogueFile& catalogue)
{
    // One transaction spans the whole catalogue, so the baseline pays for a single commit and not
    // for one per row.
    SqlTransaction transaction(connection);
    std::vector<int64_t> topicIds;
    for (size_t i = 0; i < catalogue.topics.size(); ++i) {
        auto insert = connection.Prepare("INSERT INTO topics (name, sort_order, key) VALUES (?, ?, ?) RETURNING id");
        insert.Bind(1, catalogue.topics[i].name).Bind(2, static_cast<int64_t>(i) + 1).Bind(3, catalogue.topics[i].key);
        insert.Step();
        // Ids are kept in file order, so position i here is the topic at position i in the
        // catalogue.
        topicIds.push_back(insert.Int(0));
    }
    for (size_t c = 0; c < catalogue.courses.size(); ++c) {
        const auto& course = catalogue.courses[c];
        auto insert = connection.Prepare(
            "INSERT INTO courses (topic_id, name, description, picture, picture_url, exam_price, certificate_price, "
            "exam_certificat_price, featured, top_selling, is_new, sales, created_at, key) "
            "VALUES (?, ?, ?, 'png', NULL, ?, ?, ?, ?, 0, 1, 0, 1, ?) RETURNING id");
        // Picks the topic by position, relying on the order CatalogueText deals courses out: with
        // ten topics, course 23 takes topicIds[3].
        insert.Bind(1, topicIds[c % topicIds.size()])
            .Bind(2, course.name)
            .Bind(3, course.description)
            .Bind(4, course.examPrice)
            .Bind(5, course.certificatePrice)
            .Bind(6, course.examCertificatePrice)
            .Bind(7, course.featured ? 1 : 0)
            .Bind(8, course.key);
        insert.Step();
        // The id from RETURNING ties the lessons below to their course, so the course row has to
        // be stepped before they are inserted.
        const int64_t courseId = insert.Int(0);
        for (size_t l = 0; l < course.lessons.size(); ++l) {
            const auto& lesson = course.lessons[l];
            connection
                .Prepare("INSERT INTO lessons (course_id, title, description, video_url, price, sort_order, key) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)")
                .Bind(1, courseId)
                .Bind(2, lesson.title)
                .Bind(3, lesson.description)
                .Bind(4, lesson.videoUrl)
                .Bind(5, lesson.price)
                .Bind(6, static_cast<int64_t>(l) + 1)
                .Bind(7, lesson.key)
                .Run();
        }
    }
    transaction.Commit();
}

void CatalogueImport(const Backend& backend, const std::string& text)
{
    // This parse is outside the timings. It supplies the rows for the plain insert and shows once
    // that the generated text is accepted, which is why the timed parse below is used without
    // another check.
    auto parsed = CatalogueFile::Parse(text, ".");
    if (!parsed.catalogue) {
        std::fprintf(stderr, "the generated catalogue is refused: %s\n", parsed.errors.front().c_str());
        return;
    }
    std::vector<double> imports;
    std::vector<double> inserts;
    for (int round = 0; round < rounds; ++round) {
        // Both databases are new in each round and opened before the clock starts, so neither side
        // meets rows from an earlier round or pays for creating the schema.
        auto plain = Empty(backend);
        auto imported = Empty(backend);
        if (!plain || !imported) {
            return;
        }
        inserts.push_back(Seconds([&] {
            auto connection = plain->Acquire();
            BulkInsert(*connection, *parsed.catalogue);
        }));
        imports.push_back(Seconds([&] {
            // Parsing again inside the timing is deliberate: the import's cost includes reading
            // and checking the file, while the baseline starts from rows already parsed.
            auto again = CatalogueFile::Parse(text, ".");
            auto connection = imported->Acquire();
            CatalogueStore::ImportOptions options;
            options.now = 1800000000;
            CatalogueStore::Import(*connection, *again.catalogue, options);
        }));
    }
    const double import = Median(imports);
    const double insert = Median(inserts);
    Report(std::string("catalogue_import_") + backend.name, import / insert, 1.5, import, insert);
}

// The lesson purchase as it was before the ledger, statement for statement.
CourseStore::PurchaseOutcome PurchaseWithoutLedger(SqlConnection& connection, int64_t userId, int64_t lessonId, int64_t now)
{
    using Outcome = CourseStore::PurchaseOutcome;
    {
        // The selected points are not used. The query establishes that the user exists and, with
        // the suffix from RowLock(), asks for the row's lock before anything else is read.
        auto lock = connection.Prepare(std::string("SELECT points FROM users WHERE id = ?") + connection.RowLock());
        lock.Bind(1, userId);
        if (!lock.Step()) {
            return Outcome::unknownItem;
        }
    }
    int64_t courseId = 0;
    int64_t price = 0;
    int64_t order = 0;
    {
        // A retired lesson is reported exactly like one that does not exist.
        auto find = connection.Prepare("SELECT course_id, price, sort_order FROM lessons WHERE id = ? AND retired = 0");
        find.Bind(1, lessonId);
        if (!find.Step()) {
            return Outcome::unknownItem;
        }
        courseId = find.Int(0);
        price = find.Int(1);
        order = find.Int(2);
    }
    {
        auto owned = connection.Prepare("SELECT 1 FROM lesson_purchases WHERE user_id = ? AND lesson_id = ?");
        owned.Bind(1, userId).Bind(2, lessonId);
        if (owned.Step()) {
            return Outcome::alreadyOwned;
        }
    }
    {
        // Counts the earlier, unretired lessons of the course that the user does not own. Buying
        // the lesson with sort_order 3 while owning only the first of two earlier ones gives 1, so
        // the purchase is turned down.
        auto missing = connection.Prepare(
            "SELECT COUNT(*) FROM lessons l WHERE l.course_id = ? AND l.sort_order < ? AND l.retired = 0 "
            "AND NOT EXISTS (SELECT 1 FROM lesson_purchases p WHERE p.user_id = ? AND p.lesson_id = l.id)");
        missing.Bind(1, courseId).Bind(2, order).Bind(3, userId);
        if (missing.Step() && missing.Int(0) > 0) {
            return Outcome::previousNotOwned;
        }
    }
    // The balance test sits in the UPDATE itself, so checking and charging are one step. With 50
    // points and a price of 60 no row matches, Changes() is 0 and the outcome is
    // insufficientPoints. This is also the first write, so the refusals above leave nothing to
    // undo.
    connection.Prepare("UPDATE users SET points = points - ? WHERE id = ? AND points >= ?")
        .Bind(1, price)
        .Bind(2, userId)
        .Bind(3, price)
        .Run();
    if (connection.Changes() != 1) {
        return Outcome::insufficientPoints;
    }
    connection.Prepare("INSERT INTO lesson_purchases (user_id, lesson_id, price, created_at) VALUES (?, ?, ?, ?)")
        .Bind(1, userId)
        .Bind(2, lessonId)
        .Bind(3, price)
        .Bind(4, now)
        .Run();
    connection.Prepare("UPDATE courses SET sales = sales + 1 WHERE id = ?").Bind(1, courseId).Run();
    return Outcome::success;
}

void PurchaseLedger(const Backend& backend, int threads)
{
    // After the six demo users (one of whom owns lessons already), 400 made-up ones.
    constexpr int64_t firstUser = 7;
    // Split in halves of 200: users 7 to 206 buy through the store, 207 to 406 the plain way.
    constexpr int64_t users = 400;
    const int purchasesPerRound = smoke ? 50 : 2000;
    auto settings = backend.fresh();
    // One connection for each worker of the largest run, which uses eight threads.
    settings.poolSize = 8;
    Database database(settings);
    if (auto failure = database.Open(SeedSize {200, firstUser - 1 + users})) {
        std::fprintf(stderr, "%s: %s\n", backend.name, failure->c_str());
        return;
    }
    {
        auto connection = database.Acquire();
        // Rich users, and their riches in the ledger too.
        connection->Exec("UPDATE users SET points = points + 1000000000");
        // Adds the same amount to the ledger as the UPDATE added to the balance, so the two still
        // agree. Taking MAX(seq) + 1 needs each user to have a ledger row already; without one the
        // result would be NULL.
        connection->Exec("INSERT INTO points_ledger (user_id, seq, kind, amount, source, created_at) "
                         "SELECT id, (SELECT MAX(seq) FROM points_ledger l WHERE l.user_id = users.id) + 1, 'grant', "
                         "1000000000, 'operator', 1 FROM users");
    }
    CourseStore store(database);
    // The plain side works on the same database and goes through a group commit as well, which
    // leaves the ledger as the intended difference between the sides.
    GroupCommit plain(database);
    // Each user buys the lessons of one course after another, in order: every purchase writes.
    std::vector<std::vector<int64_t>> lessonsOfCourse;
    {
        auto connection = database.Acquire();
        // The sort brings each course's lessons together and in buying order, so a change of
        // course_id is enough to start a new group.
        auto rows = connection->Prepare("SELECT course_id, id FROM lessons ORDER BY course_id, sort_order");
        int64_t current = -1;
        while (rows.Step()) {
            if (rows.Int(0) != current) {
                current = rows.Int(0);
                lessonsOfCourse.emplace_back();
            }
            lessonsOfCourse.back().push_back(rows.Int(1));
        }
    }
    std::vector<int64_t> lessonOrder;
    for (const auto& lessons : lessonsOfCourse) {
        lessonOrder.insert(lessonOrder.end(), lessons.begin(), lessons.end());
    }
    // Half the users buy through the store, the other half the plain way: separate owners, same work.
    std::atomic<int64_t> next {0};
    // Maps a purchase number to a user and a lesson. Numbers 0 to 199 have each user of the half
    // buy the first lesson, and 200 starts over with the second. For n = 450 the user is 57 with
    // the ledger or 257 without, and the lesson index is 2. Past the end of the list the index
    // wraps, and a lesson bought before would come back as alreadyOwned.
    auto purchase = [&](bool ledger, int64_t n) {
        const int64_t half = users / 2;
        const int64_t user = firstUser + (n % half) + (ledger ? 0 : half);
        const int64_t lesson = lessonOrder[static_cast<size_t>((n / half) % static_cast<int64_t>(lessonOrder.size()))];
        if (ledger) {
            return store.PurchaseLesson(user, lesson, 1800000000);
        }
        return plain.Run<CourseStore::PurchaseOutcome>(
            [&](SqlConnection& connection) { return PurchaseWithoutLedger(connection, user, lesson, 1800000000); });
    };
    std::vector<double> withLedger;
    std::vector<double> without;
    std::atomic<int64_t> refused {0};
    // Even rounds run the plain side and odd ones the ledger side. Dividing by 2 gives both rounds
    // of a pair the same numbers: in a full run, rounds 0 and 1 cover 0 to 1999, rounds 2 and 3
    // cover 2000 to 3999. Later pairs continue where earlier ones stopped, so users go on to new
    // lessons.
    for (int round = 0; round < rounds * 2; ++round) {
        const bool ledger = round % 2 == 1;
        auto& times = ledger ? withLedger : without;
        const int64_t end = (round / 2 + 1) * purchasesPerRound;
        // Set again for each round, because each worker advances the counter once past `end`
        // before it stops.
        next = (round / 2) * purchasesPerRound;
        times.push_back(Seconds([&] {
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t) {
                workers.emplace_back([&] {
                    // The atomic increment hands each number to exactly one worker, so the total
                    // work is the same for any thread count.
                    for (int64_t n = next++; n < end; n = next++) {
                        refused += purchase(ledger, n) != CourseStore::PurchaseOutcome::success;
                    }
                });
            }
            // Joining inside the timed block makes the figure run until the last worker has
            // finished.
            for (auto& worker : workers) {
                worker.join();
            }
        }));
    }
    const std::string name = std::string("purchase_ledger_") + backend.name + (threads > 1 ? "_" + std::to_string(threads) + "_threads" : "");
    if (refused > 0) {
        // Threads may take one user's lessons out of order now and then; both sides alike.
        std::fprintf(stderr, "%s: %lld purchases refused\n", name.c_str(), static_cast<long long>(refused.load()));
    }
    const double a = Median(withLedger);
    const double b = Median(without);
    Report(name, a / b, 1.1, a, b);
}

} // namespace

int main(int argc, char** argv)
{
    // operator_bench [sqlite] [postgres] [import] [purchase] [parse]: some backends or some
    // measures only; none named: both backends, the import and the purchase.
    const std::vector<std::string> words(argv + 1, argv + argc);
    // Words that match no known name are ignored, as if they had not been given.
    auto named = [&](const std::string& word) { return std::find(words.begin(), words.end(), word) != words.end(); };
    const bool anyBackend = named("sqlite") || named("postgres");
    const bool anyMeasure = named("import") || named("purchase") || named("parse");
    auto backendWanted = [&](const char* name) { return !anyBackend || named(name); };
    // Backends and measures are chosen independently: "sqlite" alone runs the import and the
    // purchase on SQLite. The parse measure runs only when named.
    auto measureWanted = [&](const char* name) { return anyMeasure ? named(name) : std::string(name) != "parse"; };

    // The process id in the name keeps runs going on at the same time out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("college-operator-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    int files = 0;
    std::vector<Backend> backends;
    if (backendWanted("sqlite")) {
        backends.push_back({"sqlite", [&] {
                                Database::Settings settings;
                                // The counter is captured by reference, so successive calls give
                                // db0.sqlite, db1.sqlite and so on, never the same file twice in a
                                // run.
                                settings.address = (folder / ("db" + std::to_string(files++) + ".sqlite")).string();
                                return settings;
                            }});
    }
    // Parsing needs no database, so a run that asks only for it does not start PostgreSQL.
    if (backendWanted("postgres") && (measureWanted("import") || measureWanted("purchase"))) {
        auto& postgres = PostgresInstance::Shared();
        // A server that does not start only drops this backend; the others are still measured.
        if (postgres.Failure()) {
            std::fprintf(stderr, "operator_bench: PostgreSQL did not start (%s)\n", postgres.Failure()->c_str());
        } else {
            backends.push_back({"postgres", [&postgres] {
                                    Database::Settings settings;
                                    settings.address = postgres.CreateDatabase();
                                    settings.password = postgres.Password();
                                    return settings;
                                }});
        }
    }
    // Built once and shared by the measures that read it; a run of purchases alone skips the work.
    const std::string text = measureWanted("import") || measureWanted("parse") ? CatalogueText() : std::string();
    if (measureWanted("parse")) {
        std::printf("parse: %.3f s for %zu bytes\n", Seconds([&] { CatalogueFile::Parse(text, "."); }), text.size());
    }
    for (const auto& backend : backends) {
        if (measureWanted("import")) {
            CatalogueImport(backend, text);
        }
        if (measureWanted("purchase")) {
            // Each call opens a newly seeded database, so the eight-thread run does not find
            // lessons already bought by the single-thread one.
            PurchaseLedger(backend, 1);
            PurchaseLedger(backend, 8);
        }
    }
    // The databases are local to the measures and closed by now, so the folder can be removed with
    // the files in it.
    fs::remove_all(folder);
    return 0;
}
