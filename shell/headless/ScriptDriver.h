#pragma once
// Runs a parsed headless script against a running engine. Input goes through the
// engine's pointer queue, so whatever covers an object (the input blocker, a panel)
// takes the tap as it would on a phone. Frames run on a virtual clock as fast as
// possible; only wait-idle waits for real sockets.
//
// Exit codes of Run: 0 every command ran (or the app quit), 1 a command failed (an
// expectation, a tap on a hidden object, a wait-idle that never settled).

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "shell/headless/ScriptCommand.h"

class Engine;
class IVideoPlayer;
class Screenshotter;
class SceneObject;
struct PushMessage;

// What the driver needs from the app around it; every member may be left empty.
struct ScriptHooks {
    std::function<std::size_t()> requestsInFlight;
    std::function<bool()> picturesQueued;
    // Downloaded pictures still decoding behind the frame thread (they wake the wait).
    std::function<bool()> picturesDecoding;
    // Outside services (simulated ones) with results still to deliver.
    std::function<bool()> servicesBusy;
    // Blocks until a reply is ready to be delivered or the time is up.
    std::function<void(std::chrono::milliseconds)> waitForNetwork;
    std::function<std::string()> currentScreen;
    // Toasts shown since the last call, oldest first.
    std::function<std::vector<std::string>()> takeToasts;
    std::function<bool()> quitRequested;
    // Simulated outside services; each returns false with a reason when it cannot.
    std::function<bool(bool session, std::string* why)> setFacebookSession;
    // The sign-in controller's Google controls: "silent" or "disconnect".
    std::function<bool(const std::string& control, std::string* why)> googleControl;
    std::function<bool(const std::string& outcome, std::string* why)> setFacebookLoginOutcome;
    std::function<bool(const std::string& outcome, std::string* why)> setGoogleLoginOutcome;
    std::function<bool(const std::string& userId, std::string* why)> setFacebookAccount;
    std::function<bool(const std::string& userId, std::string* why)> setGoogleAccount;
    // Push messages, dynamic links, clipboard and stored settings.
    std::function<void(const std::string& token)> receivePushToken;
    std::function<void(const PushMessage& message)> receivePushMessage;
    std::function<void(const std::optional<std::string>& url)> receiveDeepLink;
    std::function<bool(const std::string& link, std::string* why)> openLink;
    std::function<void(bool works)> setClipboardWorks;
    std::function<std::string()> clipboardText;
    // None: the key does not exist.
    std::function<std::optional<std::string>(const std::string& key)> readSetting;
    // Offerwall, ads and the app's pause state (the words after "offerwall" / "ads").
    std::function<bool(const std::vector<std::string>& words, std::string* why)> offerwallCommand;
    std::function<bool(const std::vector<std::string>& words, std::string* why)> adsCommand;
    std::function<void(bool paused)> setAppPaused;
    // The lesson-video player the scene uses.
    std::function<IVideoPlayer*()> videoPlayer;
    // After every frame the driver runs.
    std::function<void()> afterFrame;
    // A person's time before each of their steps (tap, type, submit, drag, back, key): what
    // they see (a toast's two seconds) counts it; the app's clock and routines do not.
    std::function<void(double seconds)> userPause;
    // Before and after each command (narration).
    std::function<void(const ScriptCommand&)> beforeCommand;
    std::function<void(const ScriptCommand&)> afterCommand;
};

struct ScriptDriverSettings {
    double frameSeconds = 1.0 / 60;
    double idleTimeoutSeconds = 10;   // wait-idle without its own bound
    int idleQuietFrames = 3;          // frames in a row with nothing pending that count as idle
    int dragSteps = 8;
    std::string screenshotDir;        // relative screenshot paths go here
    // A person reads the screen and reaches for the next control: longer than a short
    // toast's life, so a picture never shows a toast from before the user's last step.
    double userStepSeconds = 2.5;
};

class ScriptDriver {
public:
    ScriptDriver(Engine& engine, ScriptHooks hooks, ScriptDriverSettings settings, std::ostream& out,
                 std::ostream& err);

    void SetScreenshotter(Screenshotter* value) { screenshotter = value; }

    int Run(const std::vector<ScriptCommand>& commands);
    // One command; false when it failed (the message is already written to err).
    bool Execute(const ScriptCommand& command);

    // Runs one frame of the virtual clock (and the after-frame hook).
    void Frame();
    // Runs frames until nothing is pending, at most `bound` seconds of wall time.
    bool WaitIdle(double boundSeconds, std::string* why);
    bool Quit() const { return hooks.quitRequested && hooks.quitRequested(); }
    std::size_t FramesRun() const { return frames; }

private:
    bool Fail(const ScriptCommand& command, const std::string& expected, const std::string& found);
    bool Tap(const ScriptCommand& command);
    bool Type(const ScriptCommand& command);
    bool Drag(const ScriptCommand& command);
    bool ScrollTo(const ScriptCommand& command);
    bool ExpectText(const ScriptCommand& command);
    bool ExpectHidden(const ScriptCommand& command);
    bool ExpectToast(const ScriptCommand& command);
    bool ExpectColor(const ScriptCommand& command);
    bool Screenshot(const ScriptCommand& command);
    bool ExecuteMessaging(const ScriptCommand& command);
    bool ExecuteVideo(const ScriptCommand& command);
    // Runs frames (at about 60 a second of real time) until `done` or the idle bound.
    bool FramesUntil(const std::function<bool()>& done);
    // The point a press goes to for the object, or none (with why) when it is off screen.
    bool PressPoint(const ScriptCommand& command, SceneObject& object, float& x, float& y);
    void CollectToasts();

    Engine& engine;
    ScriptHooks hooks;
    ScriptDriverSettings settings;
    std::ostream& out;
    std::ostream& err;
    Screenshotter* screenshotter = nullptr;
    std::vector<std::string> pendingToasts;
    std::size_t frames = 0;
    bool toldNoRenderer = false;
    bool toldNoScreenshotFolder = false;
};
