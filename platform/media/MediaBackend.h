#pragma once
// What the media module (a shared object of its own, opened on the first video) offers
// the player. The module is built from the same sources and compiler as the app, so the
// two speak C++ through this class; only the factory is looked up by its C name.
//
// Threads: the module calls `wake` from its own threads (it only sets a flag there);
// every member function is called on the frame thread and never waits on playback. The
// pictures are drawn on a thread of the module's own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/VideoFrame.h"

struct MediaBackendOptions {
    // Sound through the platform's default output; none: no sound device at all.
    bool audio = false;
    // Hardware decoding (mpv's hwdec value); "no" keeps decoding on the processor.
    std::string hwdec = "no";
    int decoderThreads = 2;
    std::int64_t cacheBytes = 16 * 1024 * 1024;
    double networkTimeoutSeconds = 15;
    // Whether the player runs its YouTube hook. Only YouTube addresses need it; others
    // play without its scripting engine and its thread, and a web address that fails is
    // never handed to yt-dlp.
    bool youtubeHook = false;
    // The program the YouTube hook runs; empty: yt-dlp found on PATH.
    std::string ytdlPath;
    // Pictures larger than this are scaled down to fit it (memory stays bounded).
    int maxFrameWidth = 1920;
    int maxFrameHeight = 1080;
    // Called from the module's threads when there is something for Refresh.
    std::function<void()> wake;
};

enum class MediaEventKind {
    loaded,        // the file opened; duration may now be known
    restarted,     // playback (re)started after a load or a seek
    sought,        // the newest seek was taken (value 1) or refused (0); its restart comes after this
    paused,        // value: 1 paused, 0 playing
    position,      // value: seconds
    duration,      // value: seconds
    buffering,     // value: 1 waiting for data, 0 not
    ended,         // the file ended by itself (the last picture stays)
    failed,        // the file could not be played; text: the player's reason
    stopped,       // the file was unloaded after a stop
    size,          // value × value2: the video's own picture size
    log,           // text: a line of the player's own log (warnings and errors)
};

// Where a video is read from: over a network, where a read-ahead cache rides out its
// pauses, or from this machine, where the player reads as it plays.
enum class MediaSource { network, thisMachine };

struct MediaEvent {
    MediaEvent(MediaEventKind kind, double value = 0, double value2 = 0, std::string text = {})
        : kind(kind), value(value), value2(value2), text(std::move(text)) {}

    MediaEventKind kind;
    double value = 0;
    double value2 = 0;
    std::string text;
};

class IMediaBackend {
public:
    virtual ~IMediaBackend() = default;
    // Asynchronous: each returns at once.
    virtual void Load(const std::string& address, MediaSource source) = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void Seek(double seconds) = 0;
    virtual void Stop() = 0;
    // Takes the events that arrived since the last call.
    virtual void TakeEvents(std::vector<MediaEvent>& out) = 0;
    // The pixels the picture is shown in (0 × 0: unknown). Pictures are drawn to fit them,
    // aspect kept and no larger than the largest frame, so the screen copies them unscaled.
    virtual void SetShownSize(int /*width*/, int /*height*/) {}
    // Asks for the current picture to be drawn again; from now on RenderIfNew hands over
    // only pictures begun after this call. True when pictures come that way (later, from
    // a thread of the module's), false when RenderIfNew draws the current one itself.
    virtual bool Redraw() { return false; }
    // Puts the newest picture drawn since the last call into `frame` (its buffer may be
    // exchanged for another); true when there was one.
    virtual bool RenderIfNew(VideoFrame& frame) = 0;
};

// The factory the module exports; null with a reason when the player cannot start.
using CreateMediaBackendFunction = IMediaBackend* (*)(const MediaBackendOptions* options, std::string* error);
inline constexpr const char* createMediaBackendSymbol = "CollegeCreateMediaBackend";
