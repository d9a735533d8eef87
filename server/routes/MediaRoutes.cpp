// The course pictures and the avatars, drawn on first request and then served from memory.

#include "server/routes/Routes.h"

#include "server/store/CatalogueStore.h"
#include "server/store/PictureMaker.h"

namespace Routes {

namespace {

// A failed `make` gives 500 and leaves nothing in the cache, so the next request tries again.
void ServePicture(httplib::Response& response, PictureCache& pictures, const std::string& cacheKey,
    const std::function<std::optional<std::string>()>& make, const char* contentType)
{
    auto bytes = pictures.Get(cacheKey, make);
    if (!bytes) {
        ErrorReply(response, 500, textServerError);
        return;
    }
    response.status = 200;
    response.set_header("Cache-Control", "public, max-age=86400");
    response.set_content(*bytes, contentType);
}

void CoursePicture(const RouteContext& context, PictureCache& pictures, const httplib::Request& request,
    httplib::Response& response)
{
    const std::string file = request.matches[1].str();
    // The last dot splits the name: "7.png" gives the id text "7" and the extension "png". Without
    // a dot the extension is empty, which the check below refuses with 400.
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    auto courseId = ParseId(file.substr(0, dot == std::string::npos ? file.size() : dot));
    if (!courseId || (extension != "png" && extension != "jpg")) {
        ErrorReply(response, 400, textBadId);
        return;
    }
    // Checked before anything is drawn: the cache drops no entry, so ids without a course must not
    // get as far as a key of their own.
    if (!context.store.FindCourse(*courseId)) {
        ErrorReply(response, 404, textUnknownCourse);
        return;
    }
    const int64_t id = *courseId;
    // A picture the operator imported; read each time, as the next import may change it.
    std::optional<CatalogueStore::StoredPicture> stored;
    {
        // The connection's handle lives only in this block, so it is not held while a picture is
        // drawn and encoded further down.
        auto connection = context.database.Acquire();
        stored = CatalogueStore::Picture(*connection, id);
    }
    if (stored) {
        // An imported picture is served only under the extension of its own format and is not
        // converted. With a stored "image/png", "7.png" gets the bytes and "7.jpg" gets 404, not a
        // drawn picture; any other stored type goes with "jpg".
        if ((stored->contentType == "image/png") != (extension == "png")) {
            ErrorReply(response, 404, textUnknownCourse);
            return;
        }
        response.status = 200;
        // Five minutes, against a day for the drawn pictures, so that a newly imported picture
        // reaches clients sooner.
        response.set_header("Cache-Control", "public, max-age=300");
        response.set_content(stored->bytes, stored->contentType);
        return;
    }
    // Keyed by the id read from the name: "7.png" and "007.png" are one picture.
    const std::string key = "course-" + std::to_string(id) + "." + extension;
    // The extension is part of the key, so the PNG and the JPEG of one course are two entries,
    // each encoded when it is first asked for.
    if (extension == "png") {
        ServePicture(response, pictures, key,
            [id] { return PictureMaker::EncodePng(PictureMaker::CoursePicture(id)); }, "image/png");
    } else {
        ServePicture(response, pictures, key,
            [id] { return PictureMaker::EncodeJpeg(PictureMaker::CoursePicture(id)); }, "image/jpeg");
    }
}

void AvatarPicture(const RouteContext& context, PictureCache& pictures, const httplib::Request& request,
    httplib::Response& response)
{
    const std::string file = request.matches[1].str();
    const std::string suffix = ".png";
    // The name must be longer than the suffix: ".png" alone is refused, and the subtraction cannot
    // wrap below zero. "12.png" leaves "12" for ParseId.
    auto userId = file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0
        ? ParseId(file.substr(0, file.size() - suffix.size()))
        : std::nullopt;
    if (!userId) {
        ErrorReply(response, 400, textBadId);
        return;
    }
    if (!context.store.FindUser(*userId)) {
        ErrorReply(response, 404, textUnknownUser);
        return;
    }
    const int64_t id = *userId;
    // The prefix keeps user 7 apart from course 7, as both routes share one cache.
    ServePicture(response, pictures, "avatar-" + std::to_string(id),
        [id] { return PictureMaker::EncodePng(PictureMaker::AvatarPicture(id)); }, "image/png");
}

} // namespace

// The handlers hold both arguments by reference, so the context and the cache must live as long as
// the server.
void RegisterMedia(httplib::Server& server, const RouteContext& context, PictureCache& pictures)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    server.Get("/media/course/([^/]*)",
        [&context, &pictures](const Request& q, Response& r) { CoursePicture(context, pictures, q, r); });
    server.Get("/media/avatar/([^/]*)",
        [&context, &pictures](const Request& q, Response& r) { AvatarPicture(context, pictures, q, r); });
}

} // namespace Routes
