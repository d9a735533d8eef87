#pragma once
// The real lesson-video player: libmpv in the media module, opened with dlopen on the
// first video by a thread of its own (start-up and runs without a video map nothing of
// it). Every call returns at once; Refresh, on the frame thread, takes what the player
// reported and draws its newest picture. Each video gets a fresh player, and a closed
// one is torn down behind the frame thread, so nothing of one video reaches the next.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui/VideoFrame.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/VideoAddress.h"
#include "platform/services/VideoPlayer.h"

class ITrace;

struct MpvVideoPlayerSettings {
    // The media module; empty: the player says it is missing on the first video.
    std::string modulePath;
    MediaBackendOptions backend;
    // The program YouTube addresses need (the hook's yt-dlp).
    std::string youtubeProgram = "yt-dlp";
    // Videos larger than this are refused: their decoding alone would take too much memory.
    int maxVideoWidth = 4096;
    int maxVideoHeight = 2304;
};

class MpvVideoPlayer final : public IVideoPlayer {
public:
    // Makes a player on the loading thread; null with a reason when it cannot.
    using BackendFactory = std::function<std::unique_ptr<IMediaBackend>(const MediaBackendOptions&, std::string* error)>;

    // trace may be null. Without a factory the media module at settings.modulePath is used.
    explicit MpvVideoPlayer(MpvVideoPlayerSettings settings, ITrace* trace = nullptr, BackendFactory factory = {});
    ~MpvVideoPlayer() override;
    MpvVideoPlayer(const MpvVideoPlayer&) = delete;
    MpvVideoPlayer& operator=(const MpvVideoPlayer&) = delete;

    void Play(const std::string& address) override;
    void Pause() override;
    void Stop() override;
    void Resume() override;
    void Seek(double seconds) override;
    VideoPlayerState State() const override { return state; }
    const std::string& Address() const override { return address; }
    double Position() const override { return position; }
    double Duration() const override { return duration; }
    bool Loading() const override;
    VideoFailure Failure() const override { return failure; }
    const VideoFrame* Frame() const override { return hasFrame ? &frame : nullptr; }
    bool Refresh() override;
    void SetWake(std::function<void()> wake) override;
    void SetShownSize(int width, int height) override;

    // Whether a seek asked for is still on its way.
    bool Seeking() const { return seekTarget.has_value(); }
    // Whether the current video has its player (made and handed over to the frame thread).
    bool HasPlayer() const { return backend != nullptr; }
    // Players still being torn down behind the frame thread.
    std::size_t Releasing() const;

    // The media module opened with dlopen (once a process), as the default factory uses it.
    static BackendFactory ModuleFactory(const std::string& modulePath);

private:
    struct Wake {
        std::mutex mutex;
        std::function<void()> callback;
        std::atomic<bool> pending{false};
        void operator()();
    };

    void RequestBackend();
    void AttachBackend();
    void Release();
    void Fail(VideoFailure why, const std::string& reason);
    void Handle(const MediaEvent& event);
    void EndSeek();
    void TraceState(const char* event);
    void SetState(VideoPlayerState next, const char* event);

    MpvVideoPlayerSettings settings;
    ITrace* trace;
    BackendFactory factory;
    std::shared_ptr<Wake> wake = std::make_shared<Wake>();

    VideoPlayerState state = VideoPlayerState::stopped;
    std::string address;
    VideoAddress target;
    VideoFailure failure = VideoFailure::none;
    double position = 0, duration = 0;
    bool loading = false, buffering = false, loaded = false;
    bool hasFrame = false;
    std::optional<double> seekTarget;
    bool seekSent = false;
    // The player took the seek: a restart from here on is the seek's, not one still on
    // its way from the load or an earlier seek.
    bool seekTaken = false;
    // The seek's restart came; it ends with the picture drawn after it.
    bool seekAwaitsPicture = false;
    VideoFrame frame;
    int shownWidth = 0, shownHeight = 0;
    std::vector<MediaEvent> events;
    std::unique_ptr<IMediaBackend> backend;

    // The loading thread hands its player over here.
    std::thread loader;
    std::atomic<bool> loaderDone{false};
    // Whether the player on its way runs the YouTube hook.
    bool loaderYoutubeHook = false;
    std::unique_ptr<IMediaBackend> loadedBackend;
    std::string loadError;

    // Players being torn down (libmpv's shutdown waits for its threads).
    mutable std::mutex releaseMutex;
    std::condition_variable releaseWake;
    std::deque<std::unique_ptr<IMediaBackend>> toRelease;
    std::size_t releasing = 0;
    bool quitting = false;
    std::thread releaser;
};
