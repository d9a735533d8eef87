/*
 * Plays one video at a time through a media backend that is created on a loader thread, driven by
 * the frame thread and destroyed on a releaser thread, so neither slow step holds up a frame. Play
 * classifies the address and starts the loader; Refresh then adopts the finished backend, applies
 * its events and fetches its newest picture. A pause, seek or shown size that comes before the
 * backend is ready is kept in members and passed on later. `loaderDone` publishes the loader's
 * result, `releaseMutex` guards the teardown queue, and the wake flag tells Refresh there is work.
 */
#include "platform/media/MpvVideoPlayer.h"

#include <cmath>
#include <dlfcn.h>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/system/Log.h"
#include "platform/system/MemoryUse.h"
#include "platform/system/Trace.h"

namespace {

// Addresses in the player's own log lines lose their query (a signature, a token).
std::string WithoutQueries(const std::string& text) {
    // Matches from the first ? or # after the scheme up to a space or quote: an address ending in
    // v.mp4?sig=1 ends in v.mp4?… afterwards, and one without a query stays as it is.
    static const std::regex query(R"(((?:https?|ytdl)://[^\s?#'"]*)[?#][^\s'"]*)");
    return std::regex_replace(text, query, "$1?…");
}

double Tenths(double seconds) { return std::round(seconds * 10) / 10; }

}  // namespace

void MpvVideoPlayer::Wake::operator()() {
    // Set before the callback runs, so a frame thread woken by it finds the flag in Refresh.
    pending.store(true);
    std::lock_guard lock(mutex);
    // Called under the mutex: once SetWake has returned, the previous callback is neither running
    // nor called again. A callback must therefore not call SetWake itself.
    if (callback) callback();
}

MpvVideoPlayer::BackendFactory MpvVideoPlayer::ModuleFactory(const std::string& modulePath) {
    return [modulePath](const MediaBackendOptions& options, std::string* error) -> std::unique_ptr<IMediaBackend> {
        // Opened once and kept: a library with threads of its own is never unloaded.
        static std::mutex mutex;
        // Shared by the factories of all players: the first module opened serves every later call.
        // A failed attempt leaves it null, so the next call tries again.
        static CreateMediaBackendFunction create = nullptr;
        static std::string opened;
        {
            std::lock_guard lock(mutex);
            if (!create) {
                if (modulePath.empty()) {
                    if (error) *error = "no media module in this build";
                    return nullptr;
                }
                // Functions bound on first call: libmpv's two hundred libraries have far
                // more than a lesson video calls, and binding each wrote its pages.
                void* handle = dlopen(modulePath.c_str(), RTLD_LAZY | RTLD_LOCAL);
                if (!handle) {
                    const char* why = dlerror();
                    if (error) *error = std::string("cannot open the media module: ") + (why ? why : modulePath);
                    return nullptr;
                }
                create = reinterpret_cast<CreateMediaBackendFunction>(dlsym(handle, createMediaBackendSymbol));
                if (!create) {
                    if (error) *error = "the media module " + modulePath + " has no " + createMediaBackendSymbol;
                    return nullptr;
                }
                opened = modulePath;
            }
        }
        std::string why;
        // The reason is collected locally because the caller's `error` may be null, and a module
        // that gives none still yields a text.
        IMediaBackend* made = create(&options, &why);
        if (!made && error) *error = why.empty() ? "the player did not start" : why;
        return std::unique_ptr<IMediaBackend>(made);
    };
}

MpvVideoPlayer::MpvVideoPlayer(MpvVideoPlayerSettings given, ITrace* trace, BackendFactory givenFactory)
    : settings(std::move(given)), trace(trace), factory(std::move(givenFactory)) {
    if (!factory) factory = ModuleFactory(settings.modulePath);
    // The backend's callback shares ownership of the Wake instead of pointing at the player, so a
    // late call from a module thread still meets a live object.
    std::shared_ptr<Wake> target = wake;
    settings.backend.wake = [target] { (*target)(); };
    releaser = std::thread([this] {
        std::unique_lock lock(releaseMutex);
        while (true) {
            releaseWake.wait(lock, [this] { return quitting || !toRelease.empty(); });
            // Reached with an empty queue only when quitting, so backends queued before the
            // destructor's signal are still torn down.
            if (toRelease.empty()) return;
            std::unique_ptr<IMediaBackend> going = std::move(toRelease.front());
            toRelease.pop_front();
            // Unlocked during the teardown, or Release on the frame thread would wait for it.
            // `releasing` drops only afterwards, so it counts the backend being destroyed as well
            // as the queued ones.
            lock.unlock();
            going.reset();
            // The player's frames, caches and its threads' arenas: back to the system, not
            // kept for the rest of the run.
            ReturnFreedMemory();
            lock.lock();
            --releasing;
        }
    });
}

MpvVideoPlayer::~MpvVideoPlayer() {
    // Joined first: the loader thread uses `factory` and writes `loadedBackend`, which is only
    // then free to be handed over.
    if (loader.joinable()) loader.join();
    {
        std::lock_guard lock(releaseMutex);
        if (loadedBackend) {
            toRelease.push_back(std::move(loadedBackend));
            ++releasing;
        }
        if (backend) {
            toRelease.push_back(std::move(backend));
            ++releasing;
        }
        quitting = true;
    }
    releaseWake.notify_all();
    releaser.join();
}

void MpvVideoPlayer::SetWake(std::function<void()> callback) {
    std::lock_guard lock(wake->mutex);
    wake->callback = std::move(callback);
}

void MpvVideoPlayer::SetShownSize(int width, int height) {
    if (width == shownWidth && height == shownHeight) return;
    // Kept even without a backend; AttachBackend passes the size on before it loads the address.
    shownWidth = width;
    shownHeight = height;
    if (backend) backend->SetShownSize(width, height);
}

std::size_t MpvVideoPlayer::Releasing() const {
    std::lock_guard lock(releaseMutex);
    return releasing;
}

bool MpvVideoPlayer::Loading() const {
    return (state == VideoPlayerState::playing || state == VideoPlayerState::paused) && (loading || buffering || seekTarget);
}

void MpvVideoPlayer::TraceState(const char* event) {
    if (!trace) return;
    nlohmann::json fields = {{"event", event}, {"state", VideoPlayerStateName(state)}, {"position", Tenths(position)}};
    if (duration > 0) fields["duration"] = Tenths(duration);
    if (!target.shown.empty()) fields["source"] = target.shown;
    if (failure != VideoFailure::none) {
        // Indexed by the value of VideoFailure, so the names must stay in the enum's order.
        static const char* names[] = {"none", "unplayable", "too_large", "youtube_unavailable", "youtube_failed", "player_missing"};
        fields["failure"] = names[static_cast<int>(failure)];
    }
    trace->Record("video", fields);
}

void MpvVideoPlayer::SetState(VideoPlayerState next, const char* event) {
    state = next;
    TraceState(event);
}

// Hands the backend to the releaser and clears everything that belongs to the current video.
// `state`, `failure` and `target` are left to the caller, and a loader under way is not stopped:
// AttachBackend decides what becomes of its result.
void MpvVideoPlayer::Release() {
    if (backend) {
        {
            std::lock_guard lock(releaseMutex);
            toRelease.push_back(std::move(backend));
            ++releasing;
        }
        releaseWake.notify_one();
    }
    frame.Resize(0, 0);
    hasFrame = false;
    loaded = false;
    loading = buffering = false;
    seekTarget.reset();
    seekSent = seekTaken = seekAwaitsPicture = false;
    position = duration = 0;
}

void MpvVideoPlayer::Fail(VideoFailure why, const std::string& reason) {
    LogWarning("Video not played (" + (target.shown.empty() ? std::string("no address") : target.shown) + "): " + reason);
    Release();
    // Set after Release and before SetState, so the trace record carries the failure.
    failure = why;
    SetState(VideoPlayerState::error, "failed");
}

void MpvVideoPlayer::RequestBackend() {
    if (loader.joinable()) return;  // one on its way: it serves the newest address
    loaderDone = false;
    MediaBackendOptions options = settings.backend;
    options.youtubeHook = target.kind == VideoAddressKind::youtube;
    loaderYoutubeHook = options.youtubeHook;
    loader = std::thread([this, options = std::move(options)] {
        std::string why;
        std::unique_ptr<IMediaBackend> made = factory(options, &why);
        // Result and reason are written before `loaderDone` is set; the frame thread reads them
        // only once it has seen the flag and joined.
        loadedBackend = std::move(made);
        loadError = why;
        loaderDone.store(true);
        (*wake)();
    });
}

void MpvVideoPlayer::AttachBackend() {
    if (!loaderDone.load()) return;
    // Joining also makes `loader` free again, without which the RequestBackend below would return
    // at once.
    loader.join();
    std::unique_ptr<IMediaBackend> made = std::move(loadedBackend);
    const bool wanted = state == VideoPlayerState::playing || state == VideoPlayerState::paused;
    if (!made) {
        if (wanted) Fail(VideoFailure::playerMissing, loadError);
        return;
    }
    // The hook is fixed when a backend is made, but the address may have changed since. If Play
    // got a YouTube address and then a plain one while the loader ran, the hook is on and the
    // target is not YouTube: this backend is discarded and another requested.
    const bool rightKind = loaderYoutubeHook == (target.kind == VideoAddressKind::youtube);
    if (!wanted || backend || !rightKind) {
        // Closed while it was made, or made for another kind of address: torn down at
        // once, behind the frame thread.
        {
            std::lock_guard lock(releaseMutex);
            toRelease.push_back(std::move(made));
            ++releasing;
        }
        releaseWake.notify_one();
        if (wanted && !backend) RequestBackend();
        return;
    }
    backend = std::move(made);
    backend->SetShownSize(shownWidth, shownHeight);
    backend->Load(target.playerAddress, target.onThisMachine ? MediaSource::thisMachine : MediaSource::network);
    // A Pause during loading reached no backend and lives only in `state`.
    if (state == VideoPlayerState::paused) backend->SetPaused(true);
}

void MpvVideoPlayer::EndSeek() {
    // With no target left, the player's position events count again and Loading no longer reports
    // a seek.
    seekTarget.reset();
    seekSent = seekTaken = seekAwaitsPicture = false;
    TraceState("seeked");
}

void MpvVideoPlayer::Play(const std::string& newAddress) {
    Release();
    failure = VideoFailure::none;
    address = newAddress;
    target = VideoAddress::Classify(newAddress);
    if (target.kind == VideoAddressKind::refused) {
        Fail(VideoFailure::unplayable, "not a web address");
        return;
    }
    if (target.kind == VideoAddressKind::youtube) {
        const std::string& program = settings.backend.ytdlPath.empty() ? settings.youtubeProgram : settings.backend.ytdlPath;
        // Checked before a loader is started, so a missing program fails at once with a reason of
        // its own.
        if (!ProgramAvailable(program)) {
            Fail(VideoFailure::youtubeUnavailable, program + " is not installed");
            return;
        }
    }
    // Stays set until Refresh gets the first picture, not merely until the file opens.
    loading = true;
    SetState(VideoPlayerState::playing, "open");
    RequestBackend();
}

void MpvVideoPlayer::Pause() {
    if (state != VideoPlayerState::playing) return;
    if (backend) backend->SetPaused(true);
    SetState(VideoPlayerState::paused, "pause");
}

void MpvVideoPlayer::Resume() {
    if (state != VideoPlayerState::paused) return;
    if (backend) backend->SetPaused(false);
    SetState(VideoPlayerState::playing, "resume");
}

void MpvVideoPlayer::Seek(double seconds) {
    if (state != VideoPlayerState::playing && state != VideoPlayerState::paused) return;
    if (!std::isfinite(seconds)) return;
    // With a duration of 60, 75 becomes 60 and -5 becomes 0; while the duration is unknown (0), 75
    // is kept.
    seconds = std::max(0.0, duration > 0 ? std::min(seconds, duration) : seconds);
    seekTarget = seconds;
    // A newer seek starts over, so a restart belonging to the previous one cannot end it before
    // its own `sought` event arrives.
    seekSent = seekTaken = seekAwaitsPicture = false;
    position = seconds;
    // Before the file is open the target just waits; the `loaded` event sends it.
    if (backend && loaded) {
        backend->Seek(seconds);
        seekSent = true;
    }
}

void MpvVideoPlayer::Stop() {
    const bool wasOpen = state != VideoPlayerState::stopped;
    state = VideoPlayerState::stopped;
    failure = VideoFailure::none;
    // Where it was closed, before the player goes.
    if (wasOpen) TraceState("stop");
    Release();
    address.clear();
    target = {};
}

// Needs a backend, as some events answer it with a call. An event that ends in Fail leaves
// `backend` null, so the caller has to check before passing the next one.
void MpvVideoPlayer::Handle(const MediaEvent& event) {
    switch (event.kind) {
    case MediaEventKind::loaded:
        loaded = true;
        if (seekTarget && !seekSent) {
            backend->Seek(*seekTarget);
            seekSent = true;
        }
        break;
    case MediaEventKind::sought:
        if (!seekTarget || !seekSent) break;
        if (event.value != 0) {
            seekTaken = true;
        } else {
            // Refused (a stream that cannot seek): the player's own place is shown again.
            seekTarget.reset();
            seekSent = false;
            TraceState("seek_refused");
        }
        break;
    case MediaEventKind::restarted:
        // The picture at the new place may still be on its way from the render thread.
        if (seekTarget && seekTaken && !seekAwaitsPicture) {
            // When pictures come from the module's thread, the seek stays open until Refresh
            // receives one begun after this call; otherwise the next RenderIfNew draws the current
            // one and the seek is over now.
            if (backend->Redraw())
                seekAwaitsPicture = true;
            else
                EndSeek();
        }
        break;
    case MediaEventKind::position:
        // Ignored during a seek: after a seek from 12 to 90, a late report of 12 would make the
        // shown position jump back.
        if (!seekTarget && std::isfinite(event.value)) position = std::max(0.0, event.value);
        break;
    case MediaEventKind::duration:
        if (std::isfinite(event.value)) duration = std::max(0.0, event.value);
        break;
    case MediaEventKind::buffering: buffering = event.value != 0; break;
    case MediaEventKind::ended:
        // The last picture stays, paused, until the video is closed.
        if (state == VideoPlayerState::playing) {
            // The last reported position may fall short of the end, say 59.8 of 60, so it is set
            // to the full duration.
            if (duration > 0) position = duration;
            SetState(VideoPlayerState::paused, "ended");
        }
        break;
    case MediaEventKind::failed:
        Fail(target.kind == VideoAddressKind::youtube ? VideoFailure::youtubeFailed : VideoFailure::unplayable, event.text);
        break;
    case MediaEventKind::size:
        // One side over its limit is enough to refuse the video.
        if (event.value > settings.maxVideoWidth || event.value2 > settings.maxVideoHeight)
            Fail(VideoFailure::tooLarge, "a picture of " + std::to_string(static_cast<long>(event.value)) + "×" +
                                             std::to_string(static_cast<long>(event.value2)));
        break;
    case MediaEventKind::log: LogWarning("Video player: " + WithoutQueries(event.text)); break;
    // Nothing to do: `state` follows the calls made to this class, not the backend's confirmation.
    case MediaEventKind::paused:
    case MediaEventKind::stopped: break;
    }
}

bool MpvVideoPlayer::Refresh() {
    // Nothing reported since the last frame (a paused video): as cheap as no video at all.
    if (!wake->pending.exchange(false) && !loader.joinable()) return false;
    const VideoPlayerState before = state;
    const bool hadFrame = hasFrame;
    const bool wasLoading = Loading();
    const double shownPosition = position;
    if (loader.joinable()) AttachBackend();
    if (backend) {
        events.clear();
        backend->TakeEvents(events);
        for (const MediaEvent& event : events) {
            Handle(event);
            if (!backend) break;  // failed: the rest belongs to a player being torn down
        }
    }
    bool drew = false;
    // Comes after the events, so a restart handled above has already asked for its redraw, and the
    // picture received here can end that seek in the same call.
    if (backend && backend->RenderIfNew(frame)) {
        drew = true;
        hasFrame = true;
        if (seekAwaitsPicture) EndSeek();
        if (loading) {
            loading = false;
            TraceState("first_frame");
        }
    }
    // True when something visible changed. The position counts by whole seconds: 12.3 to 12.9 is
    // no change, 12.9 to 13.0 is one.
    return drew || hadFrame != hasFrame || before != state || wasLoading != Loading() ||
           std::floor(shownPosition) != std::floor(position);
}
