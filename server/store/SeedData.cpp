/*
 * Fills a fresh database with a fixed catalogue and demo users, then with made-up rows up to the
 * requested totals, all in one transaction. A marker row in meta decides whether anything is done
 * and is written in that same transaction, so the data and the marker appear together or not at
 * all. Topics go in before their courses, and courses before their lessons, because each row
 * carries the id of its parent. Prices, lesson counts, sales and video ids are worked out from the
 * course number through plain arithmetic or Mix, so repeated runs give the same values.
 */
#include "server/store/SeedData.h"

#include "server/store/Backfill.h"


#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Both pointers must be set, since SeedIfEmpty builds a std::string from each of them and that is
// undefined for a null pointer.
struct SeedCourse {
    const char* name;
    const char* description;
};

// The array size is fixed at five: a topic listed with fewer courses still compiles, but leaves
// null pointers in the remaining entries, which the seeding loop would then read.
struct SeedTopic {
    const char* name;
    std::array<SeedCourse, 5> courses;
};

// Position decides the ids: topic 1 holds courses 1 to 5, topic 2 holds 6 to 10, and so on up to
// 30. Moving or inserting a course therefore shifts the prices, lesson counts and home lists of
// those after it, as these are all chosen by course number.
const std::array<SeedTopic, 6> topics = {{
    {"البرمجة وتطوير البرمجيات",
        {{
            {"أساسيات البرمجة بلغة بايثون",
                "ابدأ رحلتك في عالم البرمجة مع بايثون: المتغيرات والشروط والحلقات والدوال حتى تكتب برامجك الأولى بثقة."},
            {"تطوير صفحات الويب بـ HTML و CSS",
                "تعلم بناء صفحات ويب أنيقة ومتجاوبة مع جميع الشاشات خطوة بخطوة، مع مشروع موقع شخصي كامل."},
            {"جافاسكريبت من الصفر إلى الاحتراف",
                "اجعل صفحاتك تفاعلية: التعامل مع عناصر الصفحة والأحداث والبيانات والطلبات إلى الخادم."},
            {"قواعد البيانات ولغة SQL",
                "صمم قواعد بيانات منظمة واكتب استعلامات تستخرج منها ما تحتاجه بسرعة ودقة."},
            {"تطوير تطبيقات الأندرويد",
                "من فكرة التطبيق إلى نشره: الواجهات والتنقل بين الشاشات وحفظ البيانات على الهاتف."},
        }}},
    {"التصميم الجرافيكي",
        {{
            {"مبادئ التصميم الجرافيكي",
                "الألوان والخطوط والتوازن والمساحات: القواعد التي يقوم عليها كل تصميم ناجح."},
            {"فوتوشوب للمبتدئين",
                "تعرف على أدوات فوتوشوب الأساسية وتعديل الصور وتصميم منشورات جذابة."},
            {"تصميم الشعارات والهوية البصرية",
                "كيف تحول قيم العلامة التجارية إلى شعار وألوان وخطوط متناسقة."},
            {"تصميم واجهات المستخدم وتجربة الاستخدام",
                "صمم واجهات تطبيقات ومواقع سهلة الاستخدام، من المخطط الأولي إلى النموذج التفاعلي."},
            {"الرسم الرقمي بالإليستريتور", ""},
        }}},
    {"إدارة الأعمال",
        {{
            {"مبادئ الإدارة الحديثة",
                "التخطيط والتنظيم والتوجيه والرقابة بأسلوب عملي مع أمثلة من شركات عربية."},
            {"إدارة المشاريع الاحترافية",
                "خطط مشروعك وحدد نطاقه وجدوله الزمني وميزانيته وتابع تنفيذه حتى التسليم."},
            {"المحاسبة للمبتدئين",
                "القيود اليومية والميزانية وقائمة الدخل بلغة بسيطة بعيدة عن التعقيد."},
            {"ريادة الأعمال وبدء مشروعك الخاص",
                "اختبر فكرتك وابن نموذج عملك وابحث عن أول عملائك قبل أن تنفق الكثير."},
            {"الموارد البشرية والتوظيف",
                "استقطاب الكفاءات والمقابلات وتقييم الأداء وبناء بيئة عمل يحبها الموظفون."},
        }}},
    {"اللغات",
        {{
            {"اللغة الإنجليزية للمبتدئين",
                "الحروف والنطق وأهم الكلمات والجمل اليومية لتبدأ الحديث بالإنجليزية من أول أسبوع."},
            {"المحادثة الإنجليزية اليومية",
                "مواقف حقيقية في السفر والعمل والتسوق لتتحدث بطلاقة وثقة."},
            {"اللغة الفرنسية: المستوى الأول",
                "أساسيات اللغة الفرنسية من التحية والتعارف حتى وصف يومك."},
            {"قواعد اللغة العربية المبسطة",
                "النحو والإملاء بطريقة سهلة مع تمارين قصيرة بعد كل درس."},
            {"الكتابة الإبداعية",
                "اكتب القصة والمقال بأسلوب يشد القارئ من السطر الأول حتى الأخير."},
        }}},
    {"التسويق الرقمي",
        {{
            {"أساسيات التسويق الرقمي",
                "خريطة كاملة لقنوات التسويق على الإنترنت وكيف تختار المناسب منها لمشروعك."},
            {"التسويق عبر وسائل التواصل الاجتماعي",
                "خطط محتوى الصفحات وتفاعل مع جمهورك وقس نتائج حملاتك."},
            {"تحسين محركات البحث SEO",
                "اجعل موقعك يظهر في النتائج الأولى لمحركات البحث بخطوات عملية مجربة."},
            {"الإعلانات الممولة على فيسبوك وجوجل",
                "أنشئ حملات إعلانية مربحة واستهدف العميل المناسب بأقل تكلفة."},
            {"كتابة المحتوى التسويقي",
                "اكتب نصوصا تبيع: العناوين والرسائل والإعلانات وصفحات الهبوط."},
        }}},
    {"التنمية الذاتية",
        {{
            {"إدارة الوقت وتنظيم الأولويات",
                "استعد السيطرة على يومك بأدوات بسيطة لتنظيم المهام والتخلص من التسويف."},
            {"مهارات التواصل الفعال",
                "الإصغاء الجيد والتعبير الواضح وبناء علاقات مهنية وشخصية ناجحة."},
            {"فن الإلقاء والخطابة",
                "تغلب على رهبة الجمهور وقدم عروضا مقنعة تترك أثرا."},
            {"التفكير النقدي وحل المشكلات",
                "حلل المواقف وقيم الأدلة واتخذ قرارات أفضل في العمل والحياة."},
            {"القيادة وبناء فرق العمل",
                "كيف تلهم فريقك وتوزع المهام وتحول الخلافات إلى طاقة إيجابية."},
        }}},
}};

// Stages of a course; a course of N lessons uses the first N.
const std::array<const char*, 10> lessonStages = {
    "مقدمة الدورة",
    "المفاهيم الأساسية",
    "الأدوات وتجهيز بيئة العمل",
    "التطبيق العملي الأول",
    "أمثلة من الواقع",
    "أخطاء شائعة وكيف نتجنبها",
    "التطبيق العملي الثاني",
    "مهارات متقدمة",
    "المشروع الختامي",
    "مراجعة وخلاصة",
};

// An absent name or mobile is stored as NULL through BindOptional; the plain pointers must not be
// null.
struct SeedUser {
    const char* provider;
    const char* sub;
    std::optional<std::string> name;
    const char* email;
    std::optional<std::string> mobile;
    const char* country;
    int points;
};

// The purchases at the end of SeedIfEmpty find their user by provider "facebook" and sub
// "fb-1001". If that pair changes here, their SELECT matches no row and inserts nothing, without
// an error.
const std::vector<SeedUser> users = {
    {"facebook", "fb-1001", "أحمد حسن", "ahmed.hassan@example.com", "+201001234567", "EG", 150},
    {"facebook", "fb-1002", "منى علي", "mona.ali@example.com", std::nullopt, "EG", 80},
    {"google", "g-2001", "يوسف إبراهيم", "youssef.ibrahim@example.com", "+201112223334", "EG", 40},
    {"facebook", "fb-1003", "سارة محمود", "sara.mahmoud@example.com", "+966501234567", "SA", 0},
    {"google", "g-2002", "كريم عادل", "karim.adel@example.com", std::nullopt, "EG", 500},
    {"facebook", "fb-1004", std::nullopt, "new.user@example.com", "+212600112233", "MA", 20},
};

const std::string shareText =
    "انضم إلي في تطبيق الكلية وتعلم مهارات جديدة من دورات عربية مبسطة واحصل على شهادات معتمدة، حمل التطبيق من هذا الرابط:";

// Deterministic generator so every fresh database holds the same catalogue.
uint64_t Mix(uint64_t value)
{
    // These are the SplitMix64 steps. Unsigned arithmetic wraps, so overflow is well defined, and
    // each step can be inverted, so two different inputs cannot give the same result. The addition
    // comes first because the shifts and multiplications alone would map 0 to 0.
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Makes an 11-character id that depends only on the course and the lesson's order.
std::string VideoId(int64_t courseId, int order)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // Multiplying by 131 keeps the pairs apart as long as the order stays below 131: course 31
    // gives 4062 for lesson 1 and 4066 for lesson 5, while course 32 starts at 4193.
    uint64_t state = Mix(static_cast<uint64_t>(courseId) * 131 + static_cast<uint64_t>(order));
    std::string id;
    for (int i = 0; i < 11; ++i) {
        // Mixing again for each character gives it a fresh state; the remainder by 64 stays within
        // the 64 letters, digits and signs and cannot reach the string's terminating zero.
        state = Mix(state);
        id.push_back(alphabet[state % 64]);
    }
    return id;
}

// A linear scan, good enough for the handful of course numbers in each home list.
bool Contains(std::initializer_list<int> list, int value)
{
    for (int item : list) {
        if (item == value) {
            return true;
        }
    }
    return false;
}

} // namespace

// Counts the table instead of repeating a number, so it follows edits to the catalogue; at present
// 6 topics of 5 courses give 30.
int64_t SeedData::DemoCourses()
{
    int64_t count = 0;
    for (const SeedTopic& topic : topics) {
        count += static_cast<int64_t>(topic.courses.size());
    }
    return count;
}

int64_t SeedData::DemoUsers()
{
    return static_cast<int64_t>(users.size());
}

// Totals in size that are below the demo counts remove nothing: the loops for made-up rows then
// simply do not run.
void SeedData::SeedIfEmpty(SqlConnection& connection, const SeedSize& size)
{
    // Opened before the marker is read: on SQLite this takes the write lock at once, so two
    // processes starting together cannot both find the marker missing and seed twice.
    SqlTransaction transaction(connection);
    {
        // The inner block hands the borrowed statement back before the inserts start. On the early
        // return the transaction is rolled back by its destructor, which loses nothing as only a
        // read was done.
        auto seeded = connection.Prepare("SELECT value FROM meta WHERE key = 'seeded'");
        if (seeded.Step()) {
            return;
        }
    }
    const int64_t baseTime = 1735689600; // 2025-01-01, so "new" follows the seed order

    int courseNumber = 0;
    for (size_t t = 0; t < topics.size(); ++t) {
        // Ids are given explicitly and start at 1, so the courses below can name their topic
        // without asking for the last inserted id.
        const int64_t topicId = static_cast<int64_t>(t) + 1;
        // The borrowed statement is released at the end of this expression, so the next turn of
        // the loop reuses the cached copy instead of preparing the same text again.
        connection.Prepare("INSERT INTO topics (id, name, sort_order) VALUES (?, ?, ?)")
            .Bind(1, topicId)
            .Bind(2, std::string(topics[t].name))
            .Bind(3, topicId)
            .Run();
        for (const SeedCourse& course : topics[t].courses) {
            // Runs on across topics, so it is the course's id in the whole catalogue and not its
            // place within the topic.
            const int id = ++courseNumber;
            // Gives 20 to 60 in steps of 10: course 1 has 7 % 5 = 2 and costs 40, course 5 has 35
            // % 5 = 0 and costs 20.
            const int examPrice = 20 + (id * 7) % 5 * 10;
            // A multiple of 3 leaves only 0 or 3 here, so even courses cost 30 and odd ones 60.
            const int certificatePrice = 30 + (id * 3) % 6 * 10;
            // Buying both saves 10: course 1 comes to 40 + 60 - 10 = 90.
            const int bothPrice = examPrice + certificatePrice - 10;
            // Every fifth picture is a JPEG, the rest PNG.
            const std::string picture = id % 5 == 0 ? "jpg" : "png";
            // Sales fall between 100 and 999, and creation times lie one day apart in course
            // order.
            connection
                .Prepare("INSERT INTO courses (id, topic_id, name, description, picture, exam_price, "
                         "certificate_price, exam_certificat_price, featured, top_selling, is_new, sales, created_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .Bind(1, id)
                .Bind(2, topicId)
                .Bind(3, std::string(course.name))
                .Bind(4, std::string(course.description))
                .Bind(5, picture)
                .Bind(6, examPrice)
                .Bind(7, certificatePrice)
                .Bind(8, bothPrice)
                .Bind(9, Contains({1, 4, 7, 13, 19, 26, 28}, id) ? 1 : 0)
                .Bind(10, Contains({2, 5, 11, 16, 21, 22, 27}, id) ? 1 : 0)
                .Bind(11, Contains({1, 10, 15, 20, 25, 29, 30}, id) ? 1 : 0)
                .Bind(12, static_cast<int64_t>(Mix(static_cast<uint64_t>(id)) % 900 + 100))
                .Bind(13, baseTime + id * 86400)
                .Run();

            // Gives 5 to 10 lessons, for example 6 for course 1 and 10 for course 5. The upper end
            // must not pass the size of lessonStages, which is indexed by order below.
            const int lessonCount = 5 + (id * 7) % 6;
            for (int order = 1; order <= lessonCount; ++order) {
                const std::string stage = lessonStages[static_cast<size_t>(order - 1)];
                // The first lesson is free in every fourth course. Otherwise the base is 10, 15 or
                // 20 by course, plus 5 from the sixth lesson on: course 1 asks 15 for lessons 1 to
                // 5 and 20 for lesson 6.
                const int price = (order == 1 && id % 4 == 0) ? 0 : 10 + (id % 3) * 5 + (order > 5 ? 5 : 0);
                // The video address contains the lesson's own id, which this insert does not
                // choose, so the UPDATE after the loops sets it.
                connection
                    .Prepare("INSERT INTO lessons (course_id, title, description, video_url, price, sort_order) "
                             "VALUES (?, ?, ?, ?, ?, ?)")
                    .Bind(1, id)
                    .Bind(2, "الدرس " + std::to_string(order) + ": " + stage)
                    .Bind(3, stage + " في دورة " + course.name)
                    .Bind(4, std::string())
                    .Bind(5, price)
                    .Bind(6, order)
                    .Run();
            }
        }
    }

    // The demo's lessons play the server's own videos; the address is a path until a
    // reply puts the server's base address before it.
    connection
        .Prepare("UPDATE lessons SET video_url = '/media/lesson/' || id || '.webm' WHERE course_id <= ?")
        .Bind(1, static_cast<int64_t>(courseNumber))
        .Run();

    // Made-up courses for measuring at scale: spread over the topics, a few in each home
    // list, five lessons each.
    for (int64_t id = courseNumber + 1; id <= size.courses; ++id) {
        // The remainder is 0 to 5 and the added 1 brings it onto the topic ids inserted above:
        // course 31 goes to topic 2, course 36 to topic 1.
        const int64_t topicId = static_cast<int64_t>(id % static_cast<int64_t>(topics.size())) + 1;
        // One course in 10000 joins all three home lists, so a total of 100000 adds ten to each
        // and the lists stay short.
        const bool listed = id % 10000 == 0;
        connection
            .Prepare("INSERT INTO courses (id, topic_id, name, description, picture, exam_price, "
                     "certificate_price, exam_certificat_price, featured, top_selling, is_new, sales, created_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .Bind(1, id)
            .Bind(2, topicId)
            .Bind(3, "دورة رقم " + std::to_string(id))
            .Bind(4, "وصف الدورة رقم " + std::to_string(id))
            .Bind(5, std::string("png"))
            .Bind(6, 30)
            .Bind(7, 40)
            .Bind(8, 60)
            .Bind(9, listed ? 1 : 0)
            .Bind(10, listed ? 1 : 0)
            .Bind(11, listed ? 1 : 0)
            .Bind(12, static_cast<int64_t>(Mix(static_cast<uint64_t>(id)) % 900 + 100))
            .Bind(13, baseTime + id * 60)
            .Run();
        // Five lessons take the first five stages, so this bound must also stay within
        // lessonStages.
        for (int order = 1; order <= 5; ++order) {
            connection
                .Prepare("INSERT INTO lessons (course_id, title, description, video_url, price, sort_order) "
                         "VALUES (?, ?, ?, ?, ?, ?)")
                .Bind(1, id)
                .Bind(2, "الدرس " + std::to_string(order))
                .Bind(3, std::string(lessonStages[static_cast<size_t>(order - 1)]))
                .Bind(4, "https://www.youtube.com/watch?v=" + VideoId(id, order))
                .Bind(5, 10)
                .Bind(6, order)
                .Run();
        }
    }

    // Demo users get no explicit id, which is why the purchases below look theirs up by provider
    // and sub.
    for (const SeedUser& user : users) {
        connection
            .Prepare("INSERT INTO users (provider, sub, name, email, mobile, country, points, created_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .Bind(1, std::string(user.provider))
            .Bind(2, std::string(user.sub))
            .BindOptional(3, user.name)
            .Bind(4, std::string(user.email))
            .BindOptional(5, user.mobile)
            .Bind(6, std::string(user.country))
            .Bind(7, user.points)
            .Bind(8, baseTime)
            .Run();
    }

    // Numbering goes on after the demo users, so size.users is a total: with 6 demo users, 100
    // adds numbers 7 to 100. The number also keeps each sub and e-mail distinct.
    for (int64_t n = DemoUsers() + 1; n <= size.users; ++n) {
        connection
            .Prepare("INSERT INTO users (provider, sub, name, email, points, created_at) VALUES (?, ?, ?, ?, ?, ?)")
            .Bind(1, std::string("facebook"))
            .Bind(2, "fb-made-" + std::to_string(n))
            .Bind(3, "مستخدم " + std::to_string(n))
            .Bind(4, "user" + std::to_string(n) + "@example.com")
            .Bind(5, 1000)
            .Bind(6, baseTime)
            .Run();
    }

    // The first demo user already follows two courses.
    connection.Exec(R"sql(
INSERT INTO lesson_purchases (user_id, lesson_id, price, created_at)
SELECT u.id, l.id, l.price, 1736000000 FROM users u, lessons l
WHERE u.provider = 'facebook' AND u.sub = 'fb-1001'
  AND ((l.course_id = 1 AND l.sort_order <= 2) OR (l.course_id = 7 AND l.sort_order = 1));
INSERT INTO meta (key, value) VALUES ('seeded', '1');
)sql");
    // The rows above are plain inserts: give them their ledger rows and operator keys.
    Backfill::Ledger(connection);
    Backfill::CatalogueKeys(connection);
    // Both backfills come before the commit, so an error thrown by either one rolls back the rows
    // and the marker, and the next call starts again from nothing.
    transaction.Commit();
}

// The reference is to a constant of this file and stays valid while the program runs, but it must
// not be used from another file's static initialisers, which may run earlier.
const std::string& SeedData::ShareText()
{
    return shareText;
}
