/*
 * Builds the app from its backends, trace and scene, and gives the script driver its hooks. Start
 * works in order of dependence: trace sinks first, then the scrubbing trace and log sink, the
 * HTTP, settings, system and sign-in backends, and at last the scene, which is handed pointers to
 * them. From then on the engine's completion pump delivers finished work, and AfterFrame publishes
 * the clock and notes what changed in the scene. Log lines can come from the HTTP worker, so that
 * clock is atomic and the toast and announcement lists share one mutex.
 */
#include "shell/AppHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>

#include "app/account/UserAuthenticationController.h"
#include "app/catalogue/ImageLoader.h"
#include "app/core/AppServices.h"
#include "app/core/NavigationController.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/image/PictureDecodePool.h"
#include "platform/settings/FileSettingsStore.h"
#include "platform/system/DesktopSystem.h"
#include "platform/system/Log.h"
#include "platform/system/LogRedaction.h"
#include "platform/system/Trace.h"
#include "platform/system/UtcTimestamp.h"
#include "shell/OAuthServices.h"
#include "shell/SimulatedServices.h"
#include "shell/config/AppConfigFile.h"
#include "shell/trace/KindFilterTrace.h"
#include "shell/trace/Narrator.h"
#include "shell/trace/SceneWatcher.h"
#include "shell/trace/TracingHttpClient.h"
#include "shell/trace/TracingSettingsStore.h"
#include "platform/services/PushMessaging.h"
#include "platform/media/MpvVideoPlayer.h"
#include "platform/services/VideoPlayerComponent.h"
#include "app/core/UIManager.h"

#include <filesystem>
#include <unistd.h>

#include "app/scene/AppScene.h"
#ifdef COLLEGE_WITH_RENDERER
#include "shell/render/ArabicFonts.h"
#include "shell/render/PangoTextMeasure.h"
#endif


// Defined here because the header only forward-declares the types its unique_ptr members own.
AppHost::AppHost() = default;

AppHost::~AppHost() {
    // Quitting: every change of the settings is in the file before the process ends.
    if (store) store->Flush();
    // The sink holds raw pointers to the trace and the scrubber, so it must go before the members
    // are destroyed. A host that never got as far as installing one leaves the process-wide sink
    // alone.
    if (logSinkInstalled) SetLogSink({});
}

// Before Start has made the store there is nothing to flush, and the call does nothing.
void AppHost::Pause() {
    if (store) store->Flush();
}

// Valid only once Start has created the trace; the pointer is not checked.
ITrace& AppHost::Trace() { return *trace; }

// Lines come from the frame thread and the HTTP worker at once.
struct AppHost::LogFile {
    // Held for a whole line, so that two threads cannot mix theirs in the file.
    std::mutex mutex;
    std::ofstream out;
};

// Two thresholds apply: `least` decides what reaches stderr and the log file, while the trace
// takes info and above whatever the setting. With `least` at error, a warning is missing from
// stderr but still recorded in the trace. Needs the trace, and the log file if there is one, to
// exist already, since both are captured here.
void AppHost::InstallLogSink() {
    LogLevel least = ParseLogLevel(settings.config.logLevel).value_or(LogLevel::warning);
    // Verbose can only lower the threshold: warning becomes info, while a setting already below
    // info stays as it is.
    if (settings.verbose && least > LogLevel::info) least = LogLevel::info;
    ITrace* target = trace.get();
    SecretScrubber* scrub = &scrubber;
    // The sink shares ownership of the file, so the stream lives as long as any copy of the sink;
    // without a log file this is null.
    std::shared_ptr<LogFile> file = logFile;
    SetLogSink([least, target, scrub, file](LogLevel level, std::string_view message) {
        // Drops what neither output wants before the cost of scrubbing it.
        if (level < least && level < LogLevel::info) return;
        // Secrets of the settings, then anything personal a message may carry.
        std::string clean = RedactPersonalData(scrub->ScrubText(std::string(message)));
        if (level >= least) {
            // Only the line outputs take the escaped text; the trace record below gets the
            // scrubbed message unescaped.
            const std::string line = LogEscape(clean);
            std::cerr << LogLevelName(level) << ": " << line << "\n";
            if (file) {
                std::lock_guard lock(file->mutex);
                // Flushed line by line, so the log can be followed while the app runs and little
                // is lost if it dies.
                file->out << UtcTimestampNow() << ' ' << LogLevelName(level) << ' ' << line << '\n' << std::flush;
            }
        }
        if (level >= LogLevel::info) target->Record("log", {{"level", LogLevelName(level)}, {"message", clean}});
    });
    logSinkInstalled = true;
}

// Can fail on the trace file or the log file, both before any backend or the scene exists. After a
// false return the host is only partly set up: `curl`, `system`, `services` and the like are still
// null. `error` may be null.
bool AppHost::Start(AppHostSettings given, std::string* error) {
    settings = std::move(given);
    // Comes before any sink is set up, so that the first record and the first log line are
    // scrubbed already.
    for (auto& secret : AppConfigFile::SecretValues(settings.config)) scrubber.Add(secret);

    if (settings.tracePath) {
        // The clock is read through the atomic because records are also written off the frame
        // thread; it stays at 0 until the first AfterFrame.
        traceFile = std::make_unique<JsonLinesTrace>(*settings.tracePath, [this] { return traceClock.load(std::memory_order_relaxed); });
        if (!traceFile->IsOpen()) {
            if (error) *error = "cannot write the trace file " + *settings.tracePath;
            return false;
        }
        tee.AddSink(*traceFile);
    }
    if (settings.narrate) {
        narrator = std::make_unique<Narrator>(std::cout);
        narrator->WatchLists({
            {"FeaturedList", "CourseName", "featured"},
            {"TopSellingList", "CourseName", "top selling"},
            {"RecentList", "CourseName", "new"},
            {"TopicsList", "TopicName", "topics"},
            {"CoursesList", "CourseName", "courses"},
            {"LessonsList", "LessonTitle", "lessons"},
        });
        Narrator* n = narrator.get();
        tee.AddObserver([n](std::string_view kind, const nlohmann::json& fields) { n->Observe(kind, fields); });
    }
    // Toasts are always kept, announcements only after CollectAnnouncements, as otherwise the list
    // would grow with nobody taking from it. A record without a text adds an empty string.
    tee.AddObserver([this](std::string_view kind, const nlohmann::json& fields) {
        if (kind == "announce" && collectAnnouncements.load(std::memory_order_relaxed)) {
            std::lock_guard lock(toastMutex);
            announcements.push_back(fields.value("text", std::string()));
        }
        if (kind != "toast") return;
        std::lock_guard lock(toastMutex);
        toasts.push_back(fields.value("text", std::string()));
    });
    if (settings.logFile) {
        logFile = std::make_shared<LogFile>();
        // Opened for appending, so the lines of earlier runs stay.
        logFile->out.open(*settings.logFile, std::ios::app | std::ios::binary);
        if (!logFile->out) {
            if (error) *error = "cannot write the log file " + *settings.logFile;
            return false;
        }
    }
    // A record from the app passes `appTrace`, then the scrubber, then the tee, which hands it to
    // the trace file and the observers. The HTTP client, the store and the services write to
    // `trace` directly and skip only the kind filter.
    trace = std::make_unique<ScrubbingTrace>(tee, scrubber);
    appTrace = std::make_unique<KindFilterTrace>(*trace, std::vector<std::string>{"request", "reply"});
    // After the trace, whose pointer the sink captures, and before the backends, so that what they
    // log while being built is caught too.
    InstallLogSink();

    CurlHttpOptions httpOptions;
    httpOptions.caFile = settings.config.geolocationCaFile;
    // Several kept connections per host (the client's own cap): requests to the course
    // server are in flight together, and one slow reply holds up no other.
    if (settings.httpTimeoutSeconds) {
        // 2.5 seconds become 2500 ms, and a longer connect timeout comes down to 2500 as well:
        // connecting may not outlast the whole request.
        httpOptions.totalTimeoutMs = static_cast<long>(*settings.httpTimeoutSeconds * 1000);
        httpOptions.connectTimeoutMs = std::min(httpOptions.connectTimeoutMs, httpOptions.totalTimeoutMs);
    }
    curl = std::make_unique<CurlHttpClient>(httpOptions);
    // Wraps `curl` and is declared after it in the class, so it is destroyed first.
    http = std::make_unique<TracingHttpClient>(*curl, *trace, &scrubber);
    if (settings.requestObserver) http->SetObserver(settings.requestObserver);
    pictures = std::make_unique<PictureDecodePool>();
    store = std::make_unique<FileSettingsStore>(settings.dataDir);
    tracedStore = std::make_unique<TracingSettingsStore>(*store, *trace);
    system = std::make_unique<DesktopSystem>(trace.get(), [this] { return ToastTime(); });
    system->SetMobilePlatform(settings.config.mobilePlatform);
    services = std::make_unique<SimulatedServices>(settings.config, *trace, http.get());
    oauth = std::make_unique<OAuthServices>(settings.config, settings.dataDir);
    if (settings.config.videoPlayer == "mpv") {
        MpvVideoPlayerSettings video;
        video.modulePath = settings.mediaModulePath.empty() ? FindMediaModule() : settings.mediaModulePath;
        // Sound needs both a window and the setting; a headless run stays silent even with
        // videoSound on.
        video.backend.audio = settings.windowed && settings.config.videoSound;
        video.backend.hwdec = settings.config.videoHardwareDecoding;
        video.backend.ytdlPath = settings.config.youtubeProgram;
        video.youtubeProgram = settings.config.youtubeProgram;
        videoPlayer = std::make_unique<MpvVideoPlayer>(std::move(video), appTrace.get());
    }

    // Brings the results of the backends into the engine's own step. All four exist by now, so
    // none is checked for null.
    engine.AddCompletionPump([this] {
        http->DeliverCompletions();
        pictures->DeliverCompletions();
        services->Pump();
        oauth->Pump();
    });
    // The scene takes raw pointers to the backends, so everything above has to be in place.
    BuildScene();

    // The navigation records its screens itself; the watcher adds the panels.
    watcher = std::make_unique<SceneWatcher>(engine.GetScene(), *trace, nullptr);
    watcher->WatchPanels({"ChatPanel", "ExitPanel", "WhatsAppPanel", "NotificationPanel", "AlertPanel", "CertificateForm", "CourseSearchForm", "ServiceOverlay",
                          "VideoContainer", "Loader", "InputBlocker"});
    watcher->WatchLiveRegions({"AlertPanel", "NotificationPanel"});
    // Takes a first look now, before any frame has run; later ones come from AfterFrame.
    watcher->Look();
    return true;
}

void AppHost::BuildScene() {
    // Before the scene is built: the screens are laid out for the reader's text size.
    engine.SetFontScale(settings.config.fontScale);
#ifdef COLLEGE_WITH_RENDERER
    // The fonts load behind the scene's start (the first requests go out meanwhile) and
    // are waited for only when layout first measures a text.
    ArabicFonts::FindSoon();
    // Called only when a text is first measured. The host keeps ownership in `textMeasure` and the
    // engine gets a plain pointer.
    engine.SetTextMeasureSource([this, scale = settings.pixelScale]() -> TextMeasure* {
        textMeasure = PangoTextMeasure::Create(scale);
        return textMeasure.get();
    });
#else
    engine.SetTextMeasure(nullptr);
#endif
    auto wire = [this](AppServices& app) {
        app.http = http.get();
        app.pictures = pictures.get();
        // The app gets the traced store, not the plain one, so its use of the settings goes
        // through the trace.
        app.settings = tracedStore.get();
        app.system = system.get();
        app.trace = appTrace.get();
        app.config = settings.config;
        services->Attach(app);
        // Must follow the simulated services: a real sign-in replaces whatever they put in the
        // same field.
        oauth->Attach(app);
        if (videoPlayer) app.video = videoPlayer.get();
    };
    BuildAppScene(engine.GetScene(), wire);
}

// For a program at /opt/app/bin/college it tries /opt/app/bin/college-media.so, then
// /opt/app/lib/college/college-media.so, then the path compiled in, if any. The first regular file
// wins; an empty string means none was found.
std::string AppHost::FindMediaModule() {
    static const char* name = "college-media.so";
    std::error_code ec;
    // The error_code overload does not throw: if the link cannot be read, only the compiled-in
    // path is tried.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const auto& candidate : {self.parent_path() / name, self.parent_path() / "../lib/college" / name})
            if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
#ifdef COLLEGE_MEDIA_MODULE
    if (std::filesystem::is_regular_file(COLLEGE_MEDIA_MODULE, ec)) return COLLEGE_MEDIA_MODULE;
#endif
    return {};
}

// The scene's own player component comes first, then the mpv player; null when there is neither.
IVideoPlayer* AppHost::VideoPlayer() {
    if (UIManager* ui = UIManager::LiveInstance())
        if (VideoPlayerComponent* player = ui->youtubePlayer.Get()) return player;
    return videoPlayer.get();
}

// Call after Start: without an mpv player the callback is dropped, not kept for later.
void AppHost::SetVideoWake(std::function<void()> wake) {
    if (videoPlayer) videoPlayer->SetWake(std::move(wake));
}

// Like SetVideoWake, this forgets a callback given before Start.
void AppHost::SetHttpWake(std::function<void()> wake) {
    if (curl) curl->SetCompletionWake(std::move(wake));
}

// Swaps the sides without changing their lengths: 1080x1920 becomes 1920x1080 for any orientation
// but portrait, and goes back on portrait. The size is set only when it differs, so calling this
// every frame costs no new layout.
void AppHost::FollowOrientation() {
    if (!system) return;
    Scene& scene = engine.GetScene();
    const Vec2 size = scene.ScreenSize();
    const float shortSide = std::min(size.x, size.y), longSide = std::max(size.x, size.y);
    const bool landscape = system->Orientation() != ScreenOrientation::portrait;
    const Vec2 wanted = landscape ? Vec2{longSide, shortSide} : Vec2{shortSide, longSide};
    if (wanted.x != size.x || wanted.y != size.y) scene.SetScreenSize(wanted);
}

std::size_t AppHost::RequestsInFlight() const { return http ? http->InFlight() : 0; }

bool AppHost::PicturesQueued() const {
    const ImageLoader* loader = ImageLoader::LiveInstance();
    return loader && loader->HasWork();
}

std::string AppHost::CurrentScreenName() const {
    const NavigationController* navigation = NavigationController::LiveInstance();
    return navigation ? navigation->CurrentScreenName() : std::string();
}

// The decode pool is not asked here; the picturesDecoding hook reports on it.
bool AppHost::Busy() const { return RequestsInFlight() > 0 || PicturesQueued() || (services && services->Busy()) || (oauth && oauth->Busy()); }

bool AppHost::QuitRequested() const { return system && system->QuitRequested(); }

// Waits on one source only. While a transfer runs that is curl, even if pictures are decoding too;
// the pool is waited on when decoding is all that is left. Before Start it returns at once.
void AppHost::WaitForNetwork(std::chrono::milliseconds timeout) {
    // A picture decoding with no transfer left (the last of a screen) wakes the loop itself.
    if (curl && curl->InFlight() == 0 && pictures && pictures->Pending() > 0)
        pictures->WaitForCompletion(timeout);
    else if (curl)
        curl->WaitForCompletion(timeout);
}

void AppHost::AfterFrame() {
    // Stored first, so that the records written below carry this frame's time and not the last
    // one's.
    traceClock.store(engine.Time().UnscaledTime(), std::memory_order_relaxed);
    if (watcher) watcher->Look();
    // Dialogs opening and screens changing, spoken as the focus moves.
    for (const std::string& text : engine.Keyboard().TakeAnnouncements())
        trace->Record("announce", {{"source", "focus"}, {"text", text}});
#ifdef COLLEGE_WITH_RENDERER
    // The cast yields null until layout has first measured a text, and the call is skipped.
    if (auto* measure = dynamic_cast<PangoTextMeasure*>(textMeasure.get())) measure->EndFrame();
#endif
}

// Swapping under the lock hands out each toast once and holds up the observer only briefly.
std::vector<std::string> AppHost::TakeToasts() {
    std::lock_guard lock(toastMutex);
    std::vector<std::string> taken;
    taken.swap(toasts);
    return taken;
}

// Stays empty unless CollectAnnouncements was called; each text is handed out once.
std::vector<std::string> AppHost::TakeAnnouncements() {
    std::lock_guard lock(toastMutex);
    std::vector<std::string> taken;
    taken.swap(announcements);
    return taken;
}

// Call after Start: the hooks use `services`, `oauth`, `store` and `system` unchecked, and the
// narrator's pair is added only if it exists by now. They all work on this host through `this` or
// the live scene, so the host must outlive them.
ScriptHooks AppHost::MakeScriptHooks() {
    ScriptHooks hooks;
    hooks.requestsInFlight = [this] { return RequestsInFlight(); };
    hooks.picturesQueued = [this] { return PicturesQueued(); };
    hooks.picturesDecoding = [this] { return pictures && pictures->Pending() > 0; };
    hooks.waitForNetwork = [this](std::chrono::milliseconds t) { WaitForNetwork(t); };
    hooks.currentScreen = [this] { return CurrentScreenName(); };
    hooks.takeToasts = [this] { return TakeToasts(); };
    hooks.quitRequested = [this] { return QuitRequested(); };
    hooks.setFacebookSession = [this](bool on, std::string* why) { return services->SetFacebookSession(on, why); };
    hooks.setFacebookLoginOutcome = [this](const std::string& o, std::string* why) {
        return services->SetFacebookLoginOutcome(o, why);
    };
    hooks.setGoogleLoginOutcome = [this](const std::string& o, std::string* why) {
        return services->SetGoogleLoginOutcome(o, why);
    };
    hooks.setFacebookAccount = [this](const std::string& id, std::string* why) { return services->SetFacebookAccount(id, why); };
    hooks.setGoogleAccount = [this](const std::string& id, std::string* why) { return services->SetGoogleAccount(id, why); };
    // "silent" tries a silent sign-in; any other word disconnects.
    hooks.googleControl = [](const std::string& control, std::string* why) {
        UserAuthenticationController* auth = UserAuthenticationController::LiveInstance();
        if (!auth) {
            if (why) *why = "no sign-in controller in the scene";
            return false;
        }
        if (control == "silent")
            auth->OnSignInSilently();
        else
            auth->OnDisconnect();
        return true;
    };
    hooks.servicesBusy = [this] { return services->Busy() || oauth->Busy(); };
    // Push messages, dynamic links, clipboard and stored settings.
    hooks.receivePushToken = [this](const std::string& token) {
        // Scrubbed from every later record, wherever the app might let it slip.
        scrubber.Add(token);
        services->ReceivePushToken(token);
    };
    hooks.receivePushMessage = [this](const PushMessage& message) { services->ReceivePushMessage(message); };
    hooks.receiveDeepLink = [this](const std::optional<std::string>& url) { services->ReceiveDeepLink(url); };
    hooks.openLink = [this](const std::string& link, std::string* why) { return services->OpenLink(link, why); };
    hooks.setClipboardWorks = [this](bool works) { system->SetClipboardWorks(works); };
    hooks.clipboardText = [this] { return system->ClipboardText(); };
    // Asks the plain store, so a script's look does not pass through the traced one. No value
    // means the key is missing, which differs from a stored empty string.
    hooks.readSetting = [this](const std::string& key) -> std::optional<std::string> {
        if (!store->HasKey(key)) return std::nullopt;
        return store->GetString(key);
    };
    // Offerwall, ads and the app's pause state.
    hooks.offerwallCommand = [this](const std::vector<std::string>& w, std::string* why) { return services->OfferwallCommand(w, why); };
    hooks.adsCommand = [this](const std::vector<std::string>& w, std::string* why) { return services->AdsCommand(w, why); };
    hooks.setAppPaused = [this](bool paused) { system->Pausing().SetPaused(paused); };
    // The screen turns first, so the watcher looks at the scene in its new size.
    hooks.afterFrame = [this] {
        FollowOrientation();
        AfterFrame();
    };
    hooks.videoPlayer = [this] { return VideoPlayer(); };
    // Moves only the toast clock: after a pause of 2 seconds at engine time 5, ToastTime gives 7
    // while the engine still says 5.
    hooks.userPause = [this](double seconds) { userPauses += seconds; };
    if (narrator) {
        hooks.beforeCommand = [this](const ScriptCommand& c) { narrator->BeginStep(c); };
        hooks.afterCommand = [this](const ScriptCommand&) { narrator->EndStep(GetScene(), CurrentScreenName()); };
    }
    return hooks;
}
