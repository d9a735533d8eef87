#pragma once
// Runs the app on the desktop: the real backends (libcurl, the settings file, the
// desktop system services, the simulated identity providers), the trace, the engine
// and the app's scene. Both the headless driver and the window drive it frame by frame.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AppConfig.h"
#include "engine/Engine.h"
#include "platform/http/HttpClient.h"
#include "shell/headless/ScriptDriver.h"
#include "shell/trace/SecretScrubber.h"
#include "shell/trace/TraceTee.h"

class CurlHttpClient;
class DesktopSystem;
class FileSettingsStore;
class JsonLinesTrace;
class KindFilterTrace;
class Narrator;
class PictureDecodePool;
class SceneWatcher;
class ScrubbingTrace;
class OAuthServices;
class SimulatedServices;
class TracingHttpClient;
class TracingSettingsStore;
class TextMeasure;
class IVideoPlayer;
class MpvVideoPlayer;

struct AppHostSettings {
    AppConfig config;
    std::string dataDir;
    std::optional<std::string> tracePath;
    bool verbose = false;  // info lines on stderr too, whatever the logLevel setting
    std::optional<std::string> logFile;  // log lines are appended there too
    bool narrate = false;
    // Sees every request whole (in-process measurements only; never written out).
    std::function<void(const HttpRequest&)> requestObserver;
    std::optional<double> httpTimeoutSeconds;  // the client's own when none
    // Pixels per unit the screen is drawn at: layout measures text as it will be drawn.
    float pixelScale = 2;
    // A window shows the app (video sound is played only there).
    bool windowed = false;
    // The media module lesson videos play through; empty: found beside the program.
    std::string mediaModulePath;
};

class AppHost {
public:
    AppHost();
    ~AppHost();
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    // Sets up the backends and builds the scene; false with a message when it cannot.
    bool Start(AppHostSettings settings, std::string* error);

    Engine& GetEngine() { return engine; }
    Scene& GetScene() { return engine.GetScene(); }
    const AppConfig& Config() const { return settings.config; }

    // What the script driver asks of the app.
    ScriptHooks MakeScriptHooks();
    std::size_t RequestsInFlight() const;
    bool PicturesQueued() const;
    std::string CurrentScreenName() const;
    bool QuitRequested() const;
    // Requests in flight, pictures queued or simulated services with results to deliver.
    bool Busy() const;
    // Blocks until an HTTP reply is ready or the time is up.
    void WaitForNetwork(std::chrono::milliseconds timeout);
    // The app is hidden or paused: settings still being written behind reach the file.
    void Pause();
    // What a screen reader should speak (the trace's announce records) is kept from now
    // on, for TakeAnnouncements.
    void CollectAnnouncements() { collectAnnouncements = true; }
    std::vector<std::string> TakeAnnouncements();
    // After every frame: notes screen and panel changes in the trace.
    void AfterFrame();
    Narrator* GetNarrator() { return narrator.get(); }
    DesktopSystem* System() { return system.get(); }
    // The seconds toasts are stamped and seen with: the app's unscaled time plus the
    // pauses a headless walk counts for its user's steps (none in a window, which runs
    // in real time).
    double ToastTime() const { return engine.Time().UnscaledTime() + userPauses; }
    SimulatedServices& Services() { return *services; }
    ITrace& Trace();
    // The lesson-video player the scene uses (the real one when videoPlayer is mpv).
    IVideoPlayer* VideoPlayer();
    // Called from any thread when the video player has something for the frame thread.
    void SetVideoWake(std::function<void()> wake);
    // Called from the HTTP client's threads when a reply is ready for the frame thread.
    void SetHttpWake(std::function<void()> wake);
    // Headless: the screen turns to landscape while a video is open, as the window does.
    void FollowOrientation();
    // Where the media module is looked for: beside the program, then the build tree's.
    static std::string FindMediaModule();

private:
    void InstallLogSink();
    void BuildScene();
    std::vector<std::string> TakeToasts();

    AppHostSettings settings;
    // The frame clock as the trace reads it: log lines come from the HTTP worker too.
    std::atomic<double> traceClock{0};
    double userPauses = 0;  // frame thread only
    SecretScrubber scrubber;
    TraceTee tee;
    std::unique_ptr<JsonLinesTrace> traceFile;
    std::unique_ptr<ScrubbingTrace> trace;
    std::unique_ptr<KindFilterTrace> appTrace;  // what the app writes to
    std::unique_ptr<Narrator> narrator;
    std::unique_ptr<CurlHttpClient> curl;
    std::unique_ptr<TracingHttpClient> http;
    std::unique_ptr<PictureDecodePool> pictures;
    std::unique_ptr<FileSettingsStore> store;
    std::unique_ptr<TracingSettingsStore> tracedStore;
    std::unique_ptr<DesktopSystem> system;
    std::unique_ptr<SimulatedServices> services;
    std::unique_ptr<OAuthServices> oauth;
    std::unique_ptr<MpvVideoPlayer> videoPlayer;
    std::unique_ptr<SceneWatcher> watcher;
    bool logSinkInstalled = false;
    struct LogFile;
    std::shared_ptr<LogFile> logFile;
    std::mutex toastMutex;
    std::vector<std::string> toasts;
    std::atomic<bool> collectAnnouncements{false};
    std::vector<std::string> announcements;  // guarded by toastMutex
    std::unique_ptr<TextMeasure> textMeasure;
    // Declared last: the scene goes first, while the services it points at still exist.
    Engine engine;
};
