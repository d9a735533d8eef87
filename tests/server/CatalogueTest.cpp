/*
 * Reads the catalogue over HTTP as a client would, from topics to their courses and on to the
 * lessons, and checks that the ids link up and that media addresses point at this server. Other
 * tests cover bad ids, what a signed-in user owns, the share text, and the bytes and caching of
 * course pictures. The expected counts and owners are those of the fixture's demo data, so a
 * change to that data has to be matched here.
 */
#include "tests/server/ServerFixture.h"

#include <set>

namespace {

class CatalogueTest : public ServerFixture { };

void ExpectCourseRecord(const nlohmann::json& course, const std::string& baseUrl)
{
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its next
    // check.
    ASSERT_TRUE(course.is_object());
    for (const char* key : {"id", "topic_id", "exam_price", "certificate_price", "exam_certificat_price"}) {
        EXPECT_TRUE(course[key].is_number_integer()) << key;
    }
    for (const char* key : {"name", "image", "description"}) {
        EXPECT_TRUE(course[key].is_string()) << key;
    }
    EXPECT_FALSE(course["name"].get<std::string>().empty());
    // rfind with position 0 can match at the start alone, so this tests that the address begins
    // with the server's own picture path.
    EXPECT_EQ(course["image"].get<std::string>().rfind(baseUrl + "/media/course/", 0), 0u) << course["image"];
}

} // namespace

TEST_F(CatalogueTest, HomeListsHoldCourseRecords)
{
    // Ids are kept by list name so that the lists can be compared once all are read.
    std::map<std::string, std::set<int64_t>> ids;
    for (const char* list : {"featured_courses", "top_selling_courses", "new_courses"}) {
        SCOPED_TRACE(list);
        auto reply = Get(std::string("/api/college/") + list);
        ASSERT_TRUE(reply["data"].is_array());
        EXPECT_GE(reply["data"].size(), 3u);
        for (const auto& course : reply["data"]) {
            ExpectCourseRecord(course, server->BaseUrl());
            ids[list].insert(course["id"].get<int64_t>());
        }
    }
    // One course is both featured and new, so the app shows it twice.
    EXPECT_TRUE(ids["featured_courses"].count(1) && ids["new_courses"].count(1));
}

TEST_F(CatalogueTest, TopicsCoursesAndLessonsFormTheWholeCatalogue)
{
    auto topics = Get("/api/college/topics")["data"];
    ASSERT_TRUE(topics.is_array());
    EXPECT_EQ(topics.size(), 6u);
    size_t courseCount = 0;
    for (const auto& topic : topics) {
        ASSERT_TRUE(topic["id"].is_number_integer());
        ASSERT_TRUE(topic["name"].is_string());
        const std::string topicId = std::to_string(topic["id"].get<int64_t>());
        auto courses = Get("/api/college/topic_courses/" + topicId)["data"];
        ASSERT_TRUE(courses.is_array());
        for (const auto& course : courses) {
            ++courseCount;
            ExpectCourseRecord(course, server->BaseUrl());
            // Compared as text with the id used in the request, so a course listed under the wrong
            // topic is caught.
            EXPECT_EQ(std::to_string(course["topic_id"].get<int64_t>()), topicId);
            const std::string courseId = std::to_string(course["id"].get<int64_t>());

            auto shown = Get("/api/college/show_course/" + courseId);
            ASSERT_TRUE(shown["data"].is_object());
            // The single-course reply must equal the list entry in every field, not just in its
            // id.
            EXPECT_EQ(shown["data"], course);

            auto lessons = Get("/api/college/course_lessons/" + courseId)["data"];
            ASSERT_TRUE(lessons.is_array());
            EXPECT_GE(lessons.size(), 5u);
            EXPECT_LE(lessons.size(), 10u);
            int64_t expectedOrder = 1;
            for (const auto& lesson : lessons) {
                // Orders must run 1, 2, 3 without a gap in the sequence the server sends, so this
                // checks sorting as well as numbering.
                EXPECT_EQ(lesson["sort_order"], expectedOrder++);
                EXPECT_EQ(std::to_string(lesson["course_id"].get<int64_t>()), courseId);
                EXPECT_TRUE(lesson["id"].is_number_integer());
                EXPECT_TRUE(lesson["price"].is_number_integer());
                EXPECT_TRUE(lesson["title"].is_string());
                EXPECT_TRUE(lesson["description"].is_string());
                // The demo lessons play the server's own videos.
                EXPECT_EQ(lesson["video_url"], server->BaseUrl() + "/media/lesson/" + std::to_string(lesson["id"].get<int64_t>()) + ".webm");
            }
        }
    }
    // Counted across the topics, so a course whose topic is missing from the list would make the
    // total fall short.
    EXPECT_EQ(courseCount, 30u);
}

TEST_F(CatalogueTest, BadAndUnknownIdsGetJsonErrors)
{
    struct Case {
        std::string path;
        int status;
    };
    // A well-formed id that names nothing gives 404; one that is empty, negative, too long for 64
    // bits or not wholly digits gives 400, so 1a is not read as 1. Paths that fit no route, such
    // as 1/2, give 404.
    const std::vector<Case> cases = {
        {"/api/college/show_course/9999", 404},
        {"/api/college/course_lessons/9999", 404},
        {"/api/college/topic_courses/77", 404},
        {"/api/college/show_course/", 400},
        {"/api/college/course_lessons/", 400},
        {"/api/college/show_course/abc", 400},
        {"/api/college/show_course/1a", 400},
        {"/api/college/show_course/-1", 400},
        {"/api/college/show_course/1%20OR%201=1", 400},
        {"/api/college/show_course/99999999999999999999999", 400},
        {"/api/college/show_course/1/2", 404},
        {"/api/college/old_courses", 404},
        {"/api/unknown", 404},
        {"/media/course/9999.png", 404},
        {"/media/course/1.gif", 400},
        {"/media/course/..%2F..%2Fetc%2Fpasswd", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto client = Client();
        auto result = client.Get(c.path.c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        auto body = Json(result);
        ASSERT_TRUE(body.is_object()) << result->body;
        EXPECT_TRUE(body["message"].is_string());
        EXPECT_EQ(body["status"], 0);
        // An error carries no data field at all, so a client cannot mistake it for an empty list.
        EXPECT_FALSE(body.contains("data"));
    }
}

TEST_F(CatalogueTest, UserCoursesAndLessonsFollowWhatTheUserOwns)
{
    struct Case {
        std::string sub;
        std::set<int64_t> courses;
        size_t lessonsOfCourseOne;
    };
    // The first user owns courses 1 and 7 and two lessons of course 1. The second owns nothing and
    // must get empty arrays, not an error.
    for (const Case& c : {Case {"fb-1001", {1, 7}, 2}, Case {"fb-1002", {}, 0}}) {
        SCOPED_TRACE(c.sub);
        const std::string session = SignIn("facebook", c.sub);
        auto courses = Get("/api/college/user_courses", session)["data"];
        ASSERT_TRUE(courses.is_array());
        // A set, because the order of a user's courses is not part of the check.
        std::set<int64_t> ids;
        for (const auto& course : courses) {
            ExpectCourseRecord(course, server->BaseUrl());
            ids.insert(course["id"].get<int64_t>());
        }
        EXPECT_EQ(ids, c.courses);
        auto lessons = Get("/api/college/user_course_lessons/1", session)["data"];
        ASSERT_TRUE(lessons.is_array());
        EXPECT_EQ(lessons.size(), c.lessonsOfCourseOne);
        for (size_t i = 0; i < lessons.size(); ++i) {
            // For the first user this demands orders 1 and 2, so the owned lessons are the opening
            // ones of the course.
            EXPECT_EQ(lessons[i]["sort_order"], static_cast<int64_t>(i + 1));
        }
    }
    // Without a session the same paths give 401, which keeps a signed-out client apart from a user
    // who owns nothing.
    for (const char* path : {"/api/college/user_courses", "/api/college/user_course_lessons/1"}) {
        SCOPED_TRACE(path);
        auto client = Client();
        auto result = client.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
        EXPECT_FALSE(Json(result).contains("data"));
    }
}

TEST_F(CatalogueTest, ShareTextIsArabic)
{
    auto reply = Get("/api/college/sharttext");
    ASSERT_TRUE(reply["message"].is_string());
    const std::string text = reply["message"];
    // size counts bytes, so with two-byte letters this asks for little more than ten of them.
    EXPECT_GT(text.size(), 20u);
    // Arabic letters are two-byte UTF-8 sequences starting 0xD8..0xDB.
    EXPECT_NE(text.find('\xD8'), std::string::npos);
}

class ConfiguredShareTextTest : public ServerFixture {
    // Puts the text straight into the config struct. Its line break has to come through the JSON
    // reply unchanged.
    void Adjust(CourseServer::Settings& settings) override { settings.config.shareText = "ادرس معنا\nمجانا"; }
};

TEST_F(ConfiguredShareTextTest, ShareTextComesFromTheSettingsFile)
{
    auto client = Client();
    auto result = client.Get("/api/college/sharttext");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // A reply without a message yields the empty default, which fails the comparison instead of
    // throwing.
    EXPECT_EQ(nlohmann::json::parse(result->body).value("message", ""), "ادرس معنا\nمجانا");
}

TEST_F(CatalogueTest, CoursePicturesArePngOrJpegOfTheRightSize)
{
    // Collects the types seen, since topic 1 has to serve both formats or one branch below would
    // go untested.
    std::set<std::string> types;
    const auto courses = Get("/api/college/topic_courses/1")["data"];
    for (const auto& course : courses) {
        const std::string image = course["image"];
        SCOPED_TRACE(image);
        auto client = Client();
        // Cuts the server's base address off the picture address, leaving the path that the client
        // expects.
        auto result = client.Get(image.substr(server->BaseUrl().size()).c_str());
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        const std::string type = result->get_header_value("Content-Type");
        types.insert(type);
        const std::string& bytes = result->body;
        if (type == "image/png") {
            // Width and height fill bytes 16 to 23 of a PNG, so a shorter body could not be
            // checked. They are big-endian: 00 00 01 00 is 256 and 00 00 00 90 is 144.
            ASSERT_GT(bytes.size(), 24u);
            EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
            EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x01\x00\0\0\0\x90", 8)); // 256 x 144
        } else {
            ASSERT_EQ(type, "image/jpeg");
            ASSERT_GT(bytes.size(), 4u);
            EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
            // The end marker is checked too, since a JPEG cut short would still start correctly.
            EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
        }
    }
    EXPECT_EQ(types, (std::set<std::string> {"image/png", "image/jpeg"}));
}

TEST_F(CatalogueTest, PictureNamesOfOneIdShareOneCacheEntry)
{
    auto client = Client();
    std::string first;
    // All four names read as the number 1, so the cache must go by the parsed id and not by the
    // text of the path.
    for (const std::string name : {"1.png", "01.png", "001.png", "0000001.png"}) {
        auto result = client.Get(("/media/course/" + name).c_str());
        ASSERT_TRUE(result) << name;
        ASSERT_EQ(result->status, 200) << name;
        if (first.empty()) {
            first = result->body;
        }
        EXPECT_EQ(result->body, first) << name;
    }
    // Four requests leave one entry. This also relies on the server having cached no picture
    // before the test.
    EXPECT_EQ(server->CachedPictures(), 1u);
    ASSERT_TRUE(client.Get("/media/course/1.jpg"));
    // The other format of the same picture is an entry of its own, so the key includes the type.
    EXPECT_EQ(server->CachedPictures(), 2u);
}
