#pragma once

// The demo's lesson videos under "/media/lesson/<id>.webm": a few small WebM files made
// at build time, read once at start and served from memory with HTTP Range, so a player
// seeks without reading the whole file. Lessons share them by their place in the course.

#include "server/routes/RouteContext.h"

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LessonVideos {
public:
    // Reads lesson-video-1.webm, lesson-video-2.webm, ... from `folder`; none is fine
    // (the route then answers 404). Files beyond `maxBytes` are left out.
    void Load(const std::string& folder, std::size_t maxBytes = 8 * 1024 * 1024);
    std::size_t Count() const { return videos.size(); }
    // The video of a lesson by its place in its course (1, 2, 3, 1, ...).
    const std::string* ForLesson(int64_t order) const;

    // The part of a video a Range header asks for: a single "bytes=" range (first-last,
    // first- or -suffix). None: no Range header, or one this server does not split (several
    // ranges), answered whole. `unsatisfiable`: it names no byte of the video (416).
    struct ByteRange {
        std::size_t first = 0;
        std::size_t length = 0;
    };
    static std::optional<ByteRange> ParseRange(const std::string& header, std::size_t size, bool& unsatisfiable);

private:
    std::vector<std::string> videos;
};

namespace Routes {

// "/media/lesson/<id>.webm".
void RegisterLessonMedia(httplib::Server& server, const RouteContext& context, const LessonVideos& videos);

} // namespace Routes
