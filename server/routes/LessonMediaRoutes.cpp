/*
 * Serves the lesson videos from memory, whole or as one byte range. Load fills the vector, and the
 * request handler only reads it: it finds the lesson in the store, turns the lesson's order into
 * one of the loaded videos and lets ParseRange decide between 200, 206 and 416. The route keeps
 * references to the context and the videos, so both must outlive the server. Load must not run
 * while requests are served, because nothing locks the vector and ForLesson hands out pointers
 * into it.
 */
#include "server/routes/LessonMediaRoutes.h"

#include "server/routes/Routes.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

const std::string textNoVideo = "فيديو الدرس غير موجود";
const std::string textBadRange = "الجزء المطلوب من الفيديو غير موجود";

std::optional<std::size_t> Digits(std::string_view text)
{
    // Eighteen digits stay below 2^63, so with a 64-bit size_t from_chars cannot overflow and its
    // result needs no check. Signs and blanks are refused here as well.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

void LessonVideos::Load(const std::string& folder, std::size_t maxBytes)
{
    videos.clear();
    if (folder.empty()) {
        return;
    }
    // The numbering must have no gap: the first file that is missing, empty or over maxBytes ends
    // the loop. If file 2 is too big, only file 1 is kept, even when file 3 would fit.
    for (int n = 1; n <= 16; ++n) {
        std::ifstream in(folder + "/lesson-video-" + std::to_string(n) + ".webm", std::ios::binary);
        if (!in) {
            break;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string video = bytes.str();
        if (video.empty() || video.size() > maxBytes) {
            break;
        }
        videos.push_back(std::move(video));
    }
}

const std::string* LessonVideos::ForLesson(int64_t order) const
{
    if (videos.empty()) {
        return nullptr;
    }
    // Wraps round the loaded videos: with three of them, order 4 gives place 3, and 3 % 3 = 0 is
    // the first again. An order of zero or below counts as place 0, which keeps the index from
    // going negative.
    const int64_t place = order > 0 ? order - 1 : 0;
    return &videos[static_cast<std::size_t>(place % static_cast<int64_t>(videos.size()))];
}

// None comes back both for a header to ignore and for one to refuse, so the caller must look at
// `unsatisfiable` before it falls back to the whole video. A malformed single range such as
// "bytes=abc" counts as unsatisfiable too.
std::optional<LessonVideos::ByteRange> LessonVideos::ParseRange(const std::string& header, std::size_t size,
    bool& unsatisfiable)
{
    unsatisfiable = false;
    std::string_view value(header);
    while (!value.empty() && value.front() == ' ') {
        value.remove_prefix(1);
    }
    while (!value.empty() && value.back() == ' ') {
        value.remove_suffix(1);
    }
    constexpr std::string_view unit = "bytes=";
    if (value.substr(0, unit.size()) != unit) {
        // Another unit, or no unit at all: the whole video, as if no range was asked.
        return std::nullopt;
    }
    value.remove_prefix(unit.size());
    if (value.find(',') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) {
        unsatisfiable = true;
        return std::nullopt;
    }
    const std::string_view firstText = value.substr(0, dash), lastText = value.substr(dash + 1);
    if (firstText.empty()) {
        // "-N": the last N bytes.
        auto suffix = Digits(lastText);
        if (!suffix || *suffix == 0 || size == 0) {
            unsatisfiable = true;
            return std::nullopt;
        }
        // A suffix longer than the video means all of it: for size 1000, "-200" gives first 800
        // and length 200, while "-5000" gives first 0 and length 1000.
        const std::size_t length = std::min(*suffix, size);
        return ByteRange {size - length, length};
    }
    auto first = Digits(firstText);
    // An open end ("900-") runs to the last byte. The test for size 0 keeps size - 1 from wrapping
    // round; an empty video is then refused below, as no first byte is under its size.
    auto last = lastText.empty() ? std::optional<std::size_t>(size == 0 ? 0 : size - 1) : Digits(lastText);
    if (!first || !last || *last < *first || *first >= size) {
        unsatisfiable = true;
        return std::nullopt;
    }
    // The last byte is inclusive and cut to the video: for size 1000, "900-4000" ends at 999 and
    // has length 100.
    const std::size_t end = std::min(*last, size - 1);
    return ByteRange {*first, end - *first + 1};
}

namespace Routes {

namespace {

void LessonVideo(const RouteContext& context, const LessonVideos& videos, const httplib::Request& request,
    httplib::Response& response)
{
    // This route answers ranges itself; left in the request, the library would cut every
    // reply (an error's too) a second time and add a Content-Range of its own.
    const_cast<httplib::Request&>(request).ranges.clear();
    auto lessonId = ParseId(request.matches[1].str());
    if (!lessonId) {
        ErrorReply(response, 400, textBadId);
        return;
    }
    auto lesson = context.store.FindLesson(*lessonId);
    // An unknown lesson and an empty set of videos both end in the same 404.
    const std::string* video = lesson ? videos.ForLesson(lesson->order) : nullptr;
    if (!video) {
        ErrorReply(response, 404, textNoVideo);
        return;
    }
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("Cache-Control", "public, max-age=86400");
    bool unsatisfiable = false;
    std::optional<LessonVideos::ByteRange> range;
    if (request.has_header("Range")) {
        range = LessonVideos::ParseRange(request.get_header_value("Range"), video->size(), unsatisfiable);
    }
    if (unsatisfiable) {
        ErrorReply(response, 416, textBadRange);
        response.set_header("Content-Range", "bytes */" + std::to_string(video->size()));
        return;
    }
    if (!range) {
        response.status = 200;
        response.set_content(*video, "video/webm");
        return;
    }
    const auto [first, length] = *range;
    response.status = 206;
    // The header names the last byte itself, hence the - 1: first 800 and length 200 of 1000 bytes
    // read "bytes 800-999/1000".
    response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/"
            + std::to_string(video->size()));
    response.set_content(video->substr(first, length), "video/webm");
}

} // namespace

void RegisterLessonMedia(httplib::Server& server, const RouteContext& context, const LessonVideos& videos)
{
    server.Get("/media/lesson/([^/]*)\\.webm", [&context, &videos](const httplib::Request& q, httplib::Response& r) {
        LessonVideo(context, videos, q, r);
    });
}

} // namespace Routes
