// The catalogue: course lists, topics, a course and its lessons (with what the user
// owns when signed in), and the text put before a shared invitation link.

#include "server/routes/Routes.h"

#include "server/net/ReplyCompression.h"
#include "server/store/SeedData.h"

namespace Routes {

namespace {

const std::string textUnknownTopic = "القسم غير موجود";

// A course with its own picture address sends it unchanged; otherwise the address is built from
// the id and extension, so course 7 with "jpg" gives the base URL plus "/media/course/7.jpg". The
// keys are what clients receive, "exam_certificat_price" included, so renaming one changes the
// API.
json CourseJson(const RouteContext& context, const CourseStore::Course& course)
{
    return json {
        {"id", course.id},
        {"topic_id", course.topicId},
        {"name", course.name},
        {"image", course.pictureUrl ? *course.pictureUrl
                                    : context.baseUrl + "/media/course/" + std::to_string(course.id) + "." + course.pictureExtension},
        {"description", course.description},
        {"exam_price", course.examPrice},
        {"certificate_price", course.certificatePrice},
        {"exam_certificat_price", course.examCertificatePrice},
    };
}

// A video path such as "/media/a.mp4" gets the base URL in front, while a full address goes out as
// stored. The test for empty comes before front(), which must not be called on an empty string; an
// empty address stays empty.
json LessonJson(const RouteContext& context, const CourseStore::Lesson& lesson)
{
    // A path is one of this server's own videos.
    const bool own = !lesson.videoUrl.empty() && lesson.videoUrl.front() == '/';
    return json {
        {"id", lesson.id},
        {"course_id", lesson.courseId},
        {"title", lesson.title},
        {"description", lesson.description},
        {"video_url", own ? context.baseUrl + lesson.videoUrl : lesson.videoUrl},
        {"price", lesson.price},
        {"sort_order", lesson.order},
    };
}

// Every course list goes through here, so they all send the same fields.
void ReplyCourses(const RouteContext& context, httplib::Response& response, const std::vector<CourseStore::Course>& courses)
{
    ReplyList(response, courses, [&context](const auto& record) { return CourseJson(context, record); });
}

// Serves the public and the signed-in lesson lists alike; they differ only in what the store
// returns.
void ReplyLessons(const RouteContext& context, httplib::Response& response, const std::vector<CourseStore::Lesson>& lessons)
{
    ReplyList(response, lessons, [&context](const auto& record) { return LessonJson(context, record); });
}

// Serves three lists through one handler. Featured and recent lists come from the reply cache,
// already built and perhaps already compressed; the top-selling list goes around it.
void CourseList(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    const std::string name = request.matches[1].str();
    // The route's pattern lets only three names through, so the last case can only be
    // "new_courses".
    const auto list = name == "featured_courses"   ? CourseStore::CourseList::featured
        : name == "top_selling_courses"            ? CourseStore::CourseList::topSelling
                                                   : CourseStore::CourseList::recent;
    if (list == CourseStore::CourseList::topSelling) {
        // Its order moves with every sale: built for each request.
        ReplyCourses(context, response, context.store.ListCourses(list));
        return;
    }
    // The cache is given the list's name as its key, a way to read the catalogue's version, and a
    // builder for the body.
    const auto reply = context.listReplies->Get(
        name, [&context] { return context.store.CatalogueVersion(); },
        [&context, list] {
            // A scratch reply: only its body is kept, so the status and headers the client needs
            // are set again below.
            httplib::Response built;
            ReplyCourses(context, built, context.store.ListCourses(list));
            return std::move(built.body);
        });
    response.status = 200;
    // As CompressReply would send it, without compressing it again.
    response.set_header("Vary", "Accept-Encoding");
    // An empty gzip copy means there is no compressed form to send, so the plain body goes out
    // even to a client that accepts gzip.
    if (!reply->gzip.empty() && AcceptsGzip(request.get_header_value("Accept-Encoding"))) {
        response.set_content(reply->gzip, "application/json; charset=utf-8");
        response.set_header("Content-Encoding", "gzip");
        // Compressed once, counted as compressed each time it goes out.
        if (context.metrics) {
            context.metrics->CountCompressed(reply->body.size(), reply->gzip.size());
        }
    } else {
        response.set_content(reply->body, "application/json; charset=utf-8");
    }
}

void Topics(const RouteContext& context, httplib::Response& response)
{
    // Starts as an array, so a catalogue without topics sends [] and not null.
    json data = json::array();
    for (const auto& topic : context.store.Topics()) {
        data.push_back(json {{"id", topic.id}, {"name", topic.name}});
    }
    Reply(response, 200, json {{"data", data}});
}

void TopicCourses(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    // When this is empty the error reply is already written, so the handler must return without
    // touching the response.
    auto topicId = PathId(request, response);
    if (!topicId) {
        return;
    }
    // Checked apart from the list, so an unknown topic gets a 404 while a known topic without
    // courses gets an ordinary list reply.
    if (!context.store.FindTopic(*topicId)) {
        ErrorReply(response, 404, textUnknownTopic);
        return;
    }
    ReplyCourses(context, response, context.store.TopicCourses(*topicId));
}

void UserCourses(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    // The path carries no user id: whose courses are listed depends only on what Authenticate
    // returns. On failure it has written the reply itself.
    auto userId = context.Authenticate(request, response);
    if (!userId) {
        return;
    }
    ReplyCourses(context, response, context.store.UserCourses(*userId));
}

void ShowCourse(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    auto courseId = PathId(request, response);
    if (!courseId) {
        return;
    }
    // Looks the course up directly instead of through KnownCourseId, because the reply needs the
    // whole record and not just its id.
    auto course = context.store.FindCourse(*courseId);
    if (!course) {
        ErrorReply(response, 404, textUnknownCourse);
        return;
    }
    Reply(response, 200, json {{"data", CourseJson(context, *course)}});
}

// The id in the path when it names a course; otherwise the error reply is written.
std::optional<int64_t> KnownCourseId(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    auto courseId = PathId(request, response);
    // When PathId has failed, its reply stands and the empty id falls through to the return; the
    // 404 is written only for a readable id that names no course.
    if (courseId && !context.store.FindCourse(*courseId)) {
        ErrorReply(response, 404, textUnknownCourse);
        return std::nullopt;
    }
    return courseId;
}

void CourseLessons(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    auto courseId = KnownCourseId(context, request, response);
    if (!courseId) {
        return;
    }
    ReplyLessons(context, response, context.store.CourseLessons(*courseId));
}

void UserCourseLessons(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    // Comes before the course lookup, so a caller who is not signed in gets the same answer
    // whether or not the course exists.
    auto userId = context.Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto courseId = KnownCourseId(context, request, response);
    if (!courseId) {
        return;
    }
    ReplyLessons(context, response, context.store.UserCourseLessons(*userId, *courseId));
}

void ShareText(const RouteContext& context, httplib::Response& response)
{
    const std::string& configured = context.config.shareText;
    // Text from the configuration wins; the built-in text is used only when none is set.
    Reply(response, 200, json {{"message", configured.empty() ? SeedData::ShareText() : configured}});
}

} // namespace

// The handlers keep a reference to the context, so it must outlive the server. The patterns are
// regular expressions, matched against the whole path.
void RegisterCatalogue(httplib::Server& server, const RouteContext& context)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    // Captures one path segment of any content, even an empty one. So "topic_courses/abc" still
    // reaches its handler, and PathId decides on the reply instead of the router.
    const std::string id = "([^/]*)";
    // These names are compared again in CourseList; one added only here would be served as the
    // recent list.
    server.Get("/api/college/(featured_courses|top_selling_courses|new_courses)",
        [&context](const Request& q, Response& r) { CourseList(context, q, r); });
    server.Get("/api/college/topics", [&context](const Request&, Response& r) { Topics(context, r); });
    server.Get("/api/college/topic_courses/" + id,
        [&context](const Request& q, Response& r) { TopicCourses(context, q, r); });
    server.Get("/api/college/user_courses", [&context](const Request& q, Response& r) { UserCourses(context, q, r); });
    server.Get("/api/college/show_course/" + id, [&context](const Request& q, Response& r) { ShowCourse(context, q, r); });
    server.Get("/api/college/course_lessons/" + id,
        [&context](const Request& q, Response& r) { CourseLessons(context, q, r); });
    server.Get("/api/college/user_course_lessons/" + id,
        [&context](const Request& q, Response& r) { UserCourseLessons(context, q, r); });
    server.Get("/api/college/sharttext", [&context](const Request&, Response& r) { ShareText(context, r); });
}

} // namespace Routes
