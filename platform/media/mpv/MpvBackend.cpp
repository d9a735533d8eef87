// The media module: libmpv behind IMediaBackend, drawing through its software render API.
// Built as a shared object of its own and opened on the first video, so programs that
// never play one map none of libmpv's libraries.
//
// The software render (decoded picture to bgr0, scaled) costs milliseconds a picture, so
// it runs on a thread of the module's own, the only one that touches the render context.
// Two buffers: the one the frame thread shows, and one the render thread draws into and
// hands over finished. The frame thread takes it in exchange for the one it showed, so it
// never waits on a render and never shows a picture half drawn; the render thread draws
// the next picture once the last is taken (a third buffer would cost a picture's memory
// to gain nothing at video rates below the frame rate).

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <mpv/client.h>
#include <mpv/render.h>

#include "platform/media/MediaBackend.h"

namespace {

enum Observed : std::uint64_t { pauseId = 1, timeId, durationId, cacheId, widthId, heightId, eofId };

class MpvBackend final : public IMediaBackend {
public:
    explicit MpvBackend(const MediaBackendOptions& options)
        : wake(options.wake), maxWidth(std::max(16, options.maxFrameWidth)), maxHeight(std::max(16, options.maxFrameHeight)) {}

    ~MpvBackend() override {
        // No callback may reach us once we start to go.
        if (render) mpv_render_context_set_update_callback(render, nullptr, nullptr);
        if (renderer.joinable()) {
            {
                std::lock_guard lock(renderMutex);
                quitting = true;
            }
            renderWake.notify_all();
            renderer.join();
        }
        if (render) mpv_render_context_free(render);
        if (mpv) {
            mpv_set_wakeup_callback(mpv, nullptr, nullptr);
            mpv_terminate_destroy(mpv);
        }
    }

    bool Start(const MediaBackendOptions& options, std::string* error) {
        mpv = mpv_create();
        if (!mpv) {
            if (error) *error = "mpv_create failed";
            return false;
        }
        auto set = [this](const char* name, const std::string& value) { mpv_set_option_string(mpv, name, value.c_str()); };
        set("vo", "libmpv");
        set("ao", options.audio ? "auto" : "null");
        if (!options.audio) set("audio", "no");
        set("hwdec", options.hwdec.empty() ? "no" : options.hwdec);
        set("vd-lavc-threads", std::to_string(std::max(1, options.decoderThreads)));
        set("zimg-threads", "1");
        set("demuxer-max-bytes", std::to_string(std::max<std::int64_t>(1 << 20, options.cacheBytes)));
        set("demuxer-max-back-bytes", std::to_string(std::max<std::int64_t>(1 << 20, options.cacheBytes / 4)));
        set("network-timeout", std::to_string(std::max(1.0, options.networkTimeoutSeconds)));
        // A server that went away is tried again a few times, not for a quarter of a minute.
        set("stream-lavf-o", "reconnect_delay_max=2");
        // The last picture stays at the end; the app closes the video, not the player.
        set("keep-open", "yes");
        set("idle", "yes");
        set("terminal", "no");
        set("config", "no");
        set("input-default-bindings", "no");
        set("input-vo-keyboard", "no");
        set("osc", "no");
        set("load-stats-overlay", "no");
        set("load-osd-console", "no");
        set("load-auto-profiles", "no");
        set("ytdl", options.youtubeHook ? "yes" : "no");
        if (options.youtubeHook) {
            // Only the formats a small screen needs: the hook then fetches one stream, not the best.
            set("ytdl-format", "bestvideo[height<=?720]+bestaudio/best[height<=?720]/best");
            if (!options.ytdlPath.empty()) set("script-opts", "ytdl_hook-ytdl_path=" + options.ytdlPath);
        }
        if (int r = mpv_initialize(mpv); r < 0) {
            if (error) *error = std::string("mpv_initialize: ") + mpv_error_string(r);
            return false;
        }
        mpv_request_log_messages(mpv, "warn");
        mpv_observe_property(mpv, pauseId, "pause", MPV_FORMAT_FLAG);
        mpv_observe_property(mpv, timeId, "time-pos", MPV_FORMAT_DOUBLE);
        mpv_observe_property(mpv, durationId, "duration", MPV_FORMAT_DOUBLE);
        mpv_observe_property(mpv, cacheId, "paused-for-cache", MPV_FORMAT_FLAG);
        mpv_observe_property(mpv, widthId, "width", MPV_FORMAT_INT64);
        mpv_observe_property(mpv, heightId, "height", MPV_FORMAT_INT64);
        mpv_observe_property(mpv, eofId, "eof-reached", MPV_FORMAT_FLAG);

        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (int r = mpv_render_context_create(&render, mpv, params); r < 0) {
            render = nullptr;
            if (error) *error = std::string("mpv_render_context_create: ") + mpv_error_string(r);
            return false;
        }
        renderer = std::thread([this] { RenderLoop(); });
        mpv_set_wakeup_callback(mpv, &MpvBackend::OnWakeup, this);
        mpv_render_context_set_update_callback(render, &MpvBackend::OnUpdate, this);
        return true;
    }

    void Load(const std::string& address, MediaSource source) override {
        // Without the cache a file from this machine is not held whole (up to the cache's
        // size) while it plays; a network's is read ahead. Requests reach the player in order.
        const char* cache = source == MediaSource::thisMachine ? "no" : "auto";
        mpv_set_property_async(mpv, 0, "cache", MPV_FORMAT_STRING, &cache);
        const char* command[] = {"loadfile", address.c_str(), "replace", nullptr};
        mpv_command_async(mpv, 0, command);
    }

    void SetPaused(bool paused) override {
        int flag = paused ? 1 : 0;
        mpv_set_property_async(mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
    }

    void Seek(double seconds) override {
        std::string target = std::to_string(std::max(0.0, seconds));
        const char* command[] = {"seek", target.c_str(), "absolute+exact", nullptr};
        // Only the newest seek's reply is told: a restart after it is that seek's.
        newestSeek = ++seeks + seekReplyBase;
        if (mpv_command_async(mpv, newestSeek, command) < 0) {
            seekRefused = true;
            Wake(&MpvBackend::eventsWaiting);
        }
    }

    void Stop() override {
        const char* command[] = {"stop", nullptr};
        mpv_command_async(mpv, 0, command);
    }

    void TakeEvents(std::vector<MediaEvent>& out) override {
        if (!eventsWaiting.exchange(false)) return;
        if (seekRefused) {
            seekRefused = false;
            out.push_back({MediaEventKind::sought, 0, 0, {}});
        }
        // Bounded: a flood of events is finished on the next frame.
        for (int i = 0; i < 256; ++i) {
            mpv_event* event = mpv_wait_event(mpv, 0);
            if (event->event_id == MPV_EVENT_NONE) return;
            Translate(*event, out);
        }
        // More than a frame's share: the rest on the next frame, which this wakes.
        Wake(&MpvBackend::eventsWaiting);
    }

    void SetShownSize(int width, int height) override {
        {
            std::lock_guard lock(renderMutex);
            if (width == shownWidth && height == shownHeight) return;
            shownWidth = std::max(0, width);
            shownHeight = std::max(0, height);
            // The picture on the screen is drawn again at the new size, paused or not.
            redrawWanted = drewOnce;
        }
        renderWake.notify_one();
    }

    bool Redraw() override {
        {
            std::lock_guard lock(renderMutex);
            ++redrawEpoch;
            redrawWanted = true;
            finishedNew = false;  // begun before this call
        }
        renderWake.notify_one();
        return true;
    }

    bool RenderIfNew(VideoFrame& frame) override {
        std::lock_guard lock(renderMutex);
        if (!finishedNew) return false;
        // The buffer shown until now becomes the free one the render thread draws into.
        const std::uint64_t serial = frame.serial;
        std::swap(frame, finished);
        frame.serial = serial + 1;
        finishedNew = false;
        renderWake.notify_one();
        return true;
    }

private:
    static void OnWakeup(void* self) { static_cast<MpvBackend*>(self)->Wake(&MpvBackend::eventsWaiting); }
    static void OnUpdate(void* self) {
        auto* backend = static_cast<MpvBackend*>(self);
        {
            std::lock_guard lock(backend->renderMutex);
            backend->updateWaiting = true;
        }
        backend->renderWake.notify_one();
    }
    void Wake(std::atomic<bool> MpvBackend::*flag) {
        (this->*flag).store(true);
        if (wake) wake();
    }

    // The render thread: takes libmpv's news at once (libmpv's own threads wait for work
    // they hand this thread, such as setting up a new picture size), and once a frame is
    // waiting, the picture's size is known and the last picture was taken, draws it into
    // the free buffer and hands that over.
    void RenderLoop() {
        bool frameWaiting = false;
        std::unique_lock lock(renderMutex);
        while (true) {
            renderWake.wait(lock, [&] {
                return quitting || updateWaiting
                       || ((frameWaiting || redrawWanted) && videoWidth > 0 && videoHeight > 0 && !finishedNew);
            });
            if (quitting) return;
            if (updateWaiting) {
                updateWaiting = false;
                lock.unlock();
                if (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME) frameWaiting = true;
                lock.lock();
                continue;
            }
            frameWaiting = redrawWanted = false;
            const int sourceWidth = videoWidth, sourceHeight = videoHeight;
            const int intoWidth = shownWidth, intoHeight = shownHeight;
            const std::uint64_t epoch = redrawEpoch;
            lock.unlock();
            // The frame thread leaves `finished` alone until finishedNew says it is done.
            const bool drew = Draw(finished, sourceWidth, sourceHeight, intoWidth, intoHeight);
            lock.lock();
            // A picture begun before a redraw was asked for is not handed over; the redraw follows.
            if (drew && epoch == redrawEpoch) {
                drewOnce = true;
                finishedNew = true;
                lock.unlock();
                if (wake) wake();
                lock.lock();
            }
        }
    }

    // Into the shown size when known (scaled here, off the frame thread), else at the
    // picture's own; never larger than the largest frame.
    bool Draw(VideoFrame& frame, int sourceWidth, int sourceHeight, int intoWidth, int intoHeight) {
        const double wanted = intoWidth > 0 && intoHeight > 0
                                  ? std::min(double(intoWidth) / sourceWidth, double(intoHeight) / sourceHeight)
                                  : 1.0;
        double fit = std::min({wanted, double(maxWidth) / sourceWidth, double(maxHeight) / sourceHeight});
        int width = std::max(1, static_cast<int>(std::lround(sourceWidth * fit)));
        int height = std::max(1, static_cast<int>(std::lround(sourceHeight * fit)));
        frame.Resize(width, height);
        if (!frame.pixels) return false;
        int size[2] = {width, height};
        std::size_t stride = frame.stride;
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, size},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, frame.pixels.get()},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        return mpv_render_context_render(render, params) >= 0;
    }

    // The picture's size as the frame thread learnt it; the render thread waits for one.
    void SetVideoSize(int width, int height) {
        {
            std::lock_guard lock(renderMutex);
            videoWidth = width;
            videoHeight = height;
        }
        renderWake.notify_one();
    }

    void Translate(const mpv_event& event, std::vector<MediaEvent>& out) {
        switch (event.event_id) {
        case MPV_EVENT_FILE_LOADED: out.push_back({MediaEventKind::loaded}); break;
        case MPV_EVENT_PLAYBACK_RESTART: out.push_back({MediaEventKind::restarted}); break;
        case MPV_EVENT_COMMAND_REPLY:
            if (event.reply_userdata == newestSeek) out.push_back({MediaEventKind::sought, event.error >= 0 ? 1.0 : 0.0, 0, {}});
            break;
        case MPV_EVENT_END_FILE: {
            auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                out.push_back({MediaEventKind::failed, 0, 0, mpv_error_string(end->error)});
            else if (end->reason == MPV_END_FILE_REASON_EOF)
                out.push_back({MediaEventKind::ended});
            else if (end->reason == MPV_END_FILE_REASON_STOP || end->reason == MPV_END_FILE_REASON_QUIT)
                out.push_back({MediaEventKind::stopped});
            sizeSeen[0] = sizeSeen[1] = 0;
            SetVideoSize(0, 0);
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            auto* message = static_cast<const mpv_event_log_message*>(event.data);
            std::string text = std::string(message->prefix) + ": " + message->text;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            out.push_back({MediaEventKind::log, 0, 0, text});
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: Property(event.reply_userdata, *static_cast<const mpv_event_property*>(event.data), out); break;
        default: break;
        }
    }

    void Property(std::uint64_t id, const mpv_event_property& property, std::vector<MediaEvent>& out) {
        if (property.format == MPV_FORMAT_NONE || !property.data) {
            if (id == widthId || id == heightId) {
                sizeSeen[id == widthId ? 0 : 1] = 0;
                SetVideoSize(sizeSeen[0], sizeSeen[1]);
            }
            return;
        }
        auto flag = [&] { return *static_cast<int*>(property.data) != 0; };
        auto number = [&] { return *static_cast<double*>(property.data); };
        switch (id) {
        case pauseId: out.push_back({MediaEventKind::paused, flag() ? 1.0 : 0.0}); break;
        case timeId: out.push_back({MediaEventKind::position, number()}); break;
        case durationId: out.push_back({MediaEventKind::duration, number()}); break;
        case cacheId: out.push_back({MediaEventKind::buffering, flag() ? 1.0 : 0.0}); break;
        case eofId:
            if (flag()) out.push_back({MediaEventKind::ended});
            break;
        case widthId:
        case heightId: {
            std::int64_t value = *static_cast<std::int64_t*>(property.data);
            sizeSeen[id == widthId ? 0 : 1] = static_cast<int>(std::clamp<std::int64_t>(value, 0, 1 << 16));
            SetVideoSize(sizeSeen[0], sizeSeen[1]);
            if (sizeSeen[0] > 0 && sizeSeen[1] > 0) out.push_back({MediaEventKind::size, double(sizeSeen[0]), double(sizeSeen[1])});
            break;
        }
        default: break;
        }
    }

    std::function<void()> wake;
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    std::atomic<bool> eventsWaiting{true};
    int maxWidth, maxHeight;
    // The frame thread's view of the picture's size (width, height) as events tell it.
    int sizeSeen[2] = {0, 0};

    // Shared with the render thread, under renderMutex.
    std::mutex renderMutex;
    std::condition_variable renderWake;
    bool updateWaiting = false;
    bool quitting = false;
    int videoWidth = 0, videoHeight = 0;
    int shownWidth = 0, shownHeight = 0;
    bool redrawWanted = false;
    std::uint64_t redrawEpoch = 0;
    bool drewOnce = false;
    VideoFrame finished;  // the newest picture drawn, not yet taken when finishedNew
    bool finishedNew = false;
    std::thread renderer;
    // Replies of seeks carry numbers of their own, apart from every other command's 0.
    static constexpr std::uint64_t seekReplyBase = 1000;
    std::uint64_t seeks = 0;
    std::uint64_t newestSeek = 0;
    bool seekRefused = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IMediaBackend* CollegeCreateMediaBackend(const MediaBackendOptions* options,
                                                                                           std::string* error) {
    if (!options) return nullptr;
    // libmpv refuses to start unless numbers are read the C way.
    if (const char* numeric = std::setlocale(LC_NUMERIC, nullptr); !numeric || std::strcmp(numeric, "C") != 0)
        std::setlocale(LC_NUMERIC, "C");
    auto backend = std::make_unique<MpvBackend>(*options);
    if (!backend->Start(*options, error)) return nullptr;
    return backend.release();
}
