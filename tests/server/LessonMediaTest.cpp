// The demo's lesson videos over HTTP: whole, by range, refused ranges, unknown lessons,
// and which video a lesson gets.

#include "server/routes/LessonMediaRoutes.h"
#include "tests/server/ServerFixture.h"

#include <fstream>

namespace {

class LessonMediaTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        // Three small stand-ins, told apart by their first byte.
        const auto dir = folder / "videos";
        std::filesystem::create_directories(dir);
        for (int n = 1; n <= 3; ++n) {
            std::string bytes(1000 + n, static_cast<char>('0' + n));
            for (std::size_t i = 1; i < bytes.size(); ++i) {
                bytes[i] = static_cast<char>(i % 251);
            }
            videos.push_back(bytes);
            std::ofstream(dir / ("lesson-video-" + std::to_string(n) + ".webm"), std::ios::binary) << bytes;
        }
        settings.lessonVideoDir = dir.string();
    }

    // A lesson of the first course by its place (1, 2, ...).
    int64_t LessonAt(int order)
    {
        const auto lessons = Get("/api/college/course_lessons/1");
        for (const auto& lesson : lessons["data"]) {
            if (lesson["sort_order"] == order) {
                return lesson["id"].get<int64_t>();
            }
        }
        ADD_FAILURE() << "no lesson " << order;
        return 0;
    }

    std::vector<std::string> videos;
};

TEST_F(LessonMediaTest, WholeOrByRangeWithTheRightHeaders)
{
    struct Case {
        const char* range;  // empty: none
        int status;
        std::size_t first, length;  // of the video, for 200 and 206
        const char* contentRange;
    };
    // The first lesson's video is 1001 bytes long.
    const Case cases[] = {
        {"", 200, 0, 1001, ""},
        {"bytes=0-", 206, 0, 1001, "bytes 0-1000/1001"},
        {"bytes=0-99", 206, 0, 100, "bytes 0-99/1001"},
        {"bytes=500-", 206, 500, 501, "bytes 500-1000/1001"},
        {"bytes=990-5000", 206, 990, 11, "bytes 990-1000/1001"},
        {"bytes=-10", 206, 991, 10, "bytes 991-1000/1001"},
        {"bytes=-5000", 206, 0, 1001, "bytes 0-1000/1001"},
        {"bytes=1000-1000", 206, 1000, 1, "bytes 1000-1000/1001"},
        {"bytes=0-1,5-6", 200, 0, 1001, ""},
        {"bytes=1001-", 416, 0, 0, "bytes */1001"},
        {"bytes=99999999999-", 416, 0, 0, "bytes */1001"},
        {"bytes=-0", 416, 0, 0, ""},
        {"bytes=7-3", 416, 0, 0, ""},
        {"bytes=x-3", 416, 0, 0, ""},
    };
    const std::string path = "/media/lesson/" + std::to_string(LessonAt(1)) + ".webm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto client = Client();
        httplib::Headers headers;
        if (*c.range) {
            headers.emplace("Range", c.range);
        }
        auto result = client.Get(path.c_str(), headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (*c.contentRange) {
            EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange);
        }
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(result->body, videos[0].substr(c.first, c.length));
            EXPECT_EQ(result->get_header_value("Content-Type"), "video/webm");
            EXPECT_EQ(result->get_header_value("Accept-Ranges"), "bytes");
            EXPECT_EQ(result->get_header_value_count("Content-Range"), c.status == 206 ? 1u : 0u);
        }
    }
}

TEST_F(LessonMediaTest, LessonsShareTheVideosByTheirPlaceAndOthersAreRefused)
{
    for (int order = 1; order <= 5; ++order) {
        SCOPED_TRACE(order);
        auto result = Client().Get(("/media/lesson/" + std::to_string(LessonAt(order)) + ".webm").c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->body, videos[static_cast<std::size_t>((order - 1) % 3)]);
    }
    struct Case {
        const char* path;
        int status;
    };
    const Case refused[] = {
        {"/media/lesson/999999.webm", 404},
        {"/media/lesson/abc.webm", 400},
        {"/media/lesson/-1.webm", 400},
        {"/media/lesson/1.mp4", 404},
        {"/media/lesson/../1.webm", 404},
    };
    for (const Case& c : refused) {
        auto result = Client().Get(c.path);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path;
        EXPECT_NE(result->get_header_value("Content-Type").find("json"), std::string::npos) << c.path;
    }
}

TEST(LessonVideos, NoFolderOrAnEmptyOneServesNothing)
{
    LessonVideos none;
    none.Load("");
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(none.ForLesson(1), nullptr);
    none.Load("/nonexistent/folder");
    EXPECT_EQ(none.Count(), 0u);
}

} // namespace
