// The media module: libmpv behind IMediaBackend, drawing through its software render API.
// Built as a shared object of its own and opened on the first video, so programs that
// never play one map none of libmpv's libraries.

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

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
        if (render) {
            mpv_render_context_set_update_callback(render, nullptr, nullptr);
            mpv_render_context_free(render);
        }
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

    bool RenderIfNew(VideoFrame& frame) override {
        if (!frameWaiting.exchange(false)) return false;
        std::uint64_t flags = mpv_render_context_update(render);
        if (!(flags & MPV_RENDER_UPDATE_FRAME)) return false;
        if (videoWidth <= 0 || videoHeight <= 0) {
            // No size yet: the picture waits for the next frame, which this wakes.
            Wake(&MpvBackend::frameWaiting);
            return false;
        }
        double fit = std::min({1.0, double(maxWidth) / videoWidth, double(maxHeight) / videoHeight});
        int width = std::max(1, static_cast<int>(std::lround(videoWidth * fit)));
        int height = std::max(1, static_cast<int>(std::lround(videoHeight * fit)));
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
        if (mpv_render_context_render(render, params) < 0) return false;
        ++frame.serial;
        return true;
    }

private:
    static void OnWakeup(void* self) { static_cast<MpvBackend*>(self)->Wake(&MpvBackend::eventsWaiting); }
    static void OnUpdate(void* self) { static_cast<MpvBackend*>(self)->Wake(&MpvBackend::frameWaiting); }
    void Wake(std::atomic<bool> MpvBackend::*flag) {
        (this->*flag).store(true);
        if (wake) wake();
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
            videoWidth = videoHeight = 0;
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
            if (id == widthId) videoWidth = 0;
            if (id == heightId) videoHeight = 0;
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
            (id == widthId ? videoWidth : videoHeight) = static_cast<int>(std::clamp<std::int64_t>(value, 0, 1 << 16));
            if (videoWidth > 0 && videoHeight > 0) out.push_back({MediaEventKind::size, double(videoWidth), double(videoHeight)});
            break;
        }
        default: break;
        }
    }

    std::function<void()> wake;
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    std::atomic<bool> eventsWaiting{true};
    std::atomic<bool> frameWaiting{false};
    int maxWidth, maxHeight;
    int videoWidth = 0, videoHeight = 0;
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
