/*
 * Plays a parsed script against the running engine, one command after another, and stops at the
 * first that fails. Run hands each command to Execute, which handles it or passes it to a method
 * of its own; input is queued on the engine and takes effect in the frames run through Frame.
 * Frame is also where toasts are gathered, and ExpectToast later uses them up. Services, pictures
 * and the video player are reached through hooks, each of which may be empty and is tested before
 * it is called. A failed command goes through Fail, which prints what was expected and what was
 * found.
 */
#include "shell/headless/ScriptDriver.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <thread>

#include "app/widgets/Button.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "shell/headless/PushMessageScript.h"
#include "shell/headless/SceneDump.h"
#include "shell/headless/SceneQuery.h"
#include "shell/headless/Screenshotter.h"
#include "engine/ui/VideoFrame.h"
#include "platform/services/VideoPlayer.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Rounds to whole units for messages: 12.6 and 40.2 read "(13, 40)".
std::string PointText(float x, float y) {
    std::ostringstream s;
    s << "(" << std::lround(x) << ", " << std::lround(y) << ")";
    return s.str();
}

// Looks on the object itself first, then below it, so a script can name the field's container as
// well as the input.
TextInput* InputOf(SceneObject& object) {
    if (auto* own = object.GetComponent<TextInput>()) return own;
    return object.GetComponentInChildren<TextInput>(false);
}

}  // namespace

ScriptDriver::ScriptDriver(Engine& engine, ScriptHooks hooks, ScriptDriverSettings settings, std::ostream& out,
                           std::ostream& err)
    : engine(engine), hooks(std::move(hooks)), settings(std::move(settings)), out(out), err(err) {}

// Advances the app by one fixed step, whatever the real time passed. The toasts are collected
// after the afterFrame hook, so one raised in that hook counts for this frame as well.
void ScriptDriver::Frame() {
    engine.RunFrame(settings.frameSeconds);
    ++frames;
    if (hooks.afterFrame) hooks.afterFrame();
    CollectToasts();
}

// Takes the new toasts from the hook and appends them in order. They stay pending until an
// ExpectToast matches them or a later one.
void ScriptDriver::CollectToasts() {
    if (!hooks.takeToasts) return;
    for (auto& toast : hooks.takeToasts()) pendingToasts.push_back(std::move(toast));
}

// Runs frames until the app has been quiet for idleQuietFrames frames in a row, and returns false
// with a reason if it is still busy at the deadline. The bound is real time, not frame time, since
// network answers arrive in real time. When the app quits it returns true, and Run reports the
// quit before the next command.
bool ScriptDriver::WaitIdle(double boundSeconds, std::string* why) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(boundSeconds));
    int quiet = 0;
    for (;;) {
        Frame();
        if (Quit()) return true;
        std::size_t inFlight = hooks.requestsInFlight ? hooks.requestsInFlight() : 0;
        bool pictures = hooks.picturesQueued && hooks.picturesQueued();
        bool input = engine.HasQueuedInput();
        bool services = hooks.servicesBusy && hooks.servicesBusy();
        if (inFlight == 0 && !pictures && !input && !services) {
            // One quiet frame is not enough, because a finished request may start the next one a
            // frame later. With a limit of 3, two quiet frames and then a busy one start the count
            // again from 0. The deadline is not looked at while quiet, so a run of quiet frames
            // begun just in time may finish.
            if (++quiet >= settings.idleQuietFrames) return true;
            continue;
        }
        quiet = 0;
        // Tested after a frame has run, so even a bound of 0 gives the app one frame to show that
        // it is idle.
        if (Clock::now() >= deadline) {
            if (why) {
                std::ostringstream s;
                s << "still busy after " << boundSeconds << " s: " << inFlight << " request" << (inFlight == 1 ? "" : "s")
                  << " in flight" << (pictures ? ", pictures queued" : "");
                *why = s.str();
            }
            return false;
        }
        // Sleep on the sockets instead of spinning, but only when the next frame has
        // nothing else to hand over (a service's result, a picture to start); a frame's
        // worth at most, so routines waiting on the clock still move at about real speed.
        const bool decoding = hooks.picturesDecoding && hooks.picturesDecoding();
        if ((inFlight > 0 || decoding) && !services && !input) {
            // One frame's length in whole milliseconds, at least 1: a frame time of 1/60 s gives
            // 17 ms.
            auto frame = std::chrono::milliseconds(std::max<long>(1, std::lround(settings.frameSeconds * 1000)));
            if (hooks.waitForNetwork)
                hooks.waitForNetwork(frame);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// Runs frames until the condition holds; false means the time ran out or the app quit. The
// condition is tested first, so one that already holds costs no frame. The short sleep lets real
// time pass for work outside the frame loop, such as video decoding.
bool ScriptDriver::FramesUntil(const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.idleTimeoutSeconds));
    while (!done()) {
        if (Clock::now() >= deadline || Quit()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        Frame();
    }
    return true;
}

namespace {

// What a script sees of the player: "loading" while a wanted video opens, seeks or waits for data.
std::string VideoStateText(const IVideoPlayer& player) {
    const VideoPlayerState state = player.State();
    std::string text = VideoPlayerStateName(state);
    if (state == VideoPlayerState::playing && player.Loading()) text = "loading";
    std::ostringstream s;
    // Times are shown to a tenth of a second, so 12.34 reads 12.3. The length is added only when
    // it is above zero, as a player may not know it yet.
    s << text << " at " << std::round(player.Position() * 10) / 10 << " s";
    if (player.Duration() > 0) s << " of " << std::round(player.Duration() * 10) / 10 << " s";
    return s.str();
}

}  // namespace

// Handles the three video commands, all of which wait with FramesUntil under the idle timeout. The
// player is fetched anew for each command and used until that command ends.
bool ScriptDriver::ExecuteVideo(const ScriptCommand& command) {
    IVideoPlayer* player = hooks.videoPlayer ? hooks.videoPlayer() : nullptr;
    if (!player) return Fail(command, "a lesson-video player", "none in this build");
    switch (command.op) {
    case ScriptOp::expectVideo: {
        const std::string wanted = command.text;
        // "playing" and "paused" hold only once the player has stopped loading, so a video that is
        // still opening or seeking does not pass. Other words are compared with the state's own
        // name.
        auto matches = [&] {
            const VideoPlayerState state = player->State();
            if (wanted == "playing") return state == VideoPlayerState::playing && !player->Loading();
            if (wanted == "paused") return state == VideoPlayerState::paused && !player->Loading();
            return wanted == VideoPlayerStateName(state);
        };
        if (FramesUntil(matches)) return true;
        return Fail(command, "the video " + wanted, VideoStateText(*player));
    }
    case ScriptOp::videoSeek: {
        // Seeking needs an open video, so in other states the command fails at once instead of
        // waiting for a position that cannot come.
        const VideoPlayerState state = player->State();
        if (state != VideoPlayerState::playing && state != VideoPlayerState::paused)
            return Fail(command, "an open video to seek in", VideoStateText(*player));
        player->Seek(command.seconds);
        // An error ends the wait as well, since otherwise a broken video would use up the whole
        // timeout. The state is then tested again to tell an error from a finished seek.
        if (FramesUntil([&] { return !player->Loading() || player->State() == VideoPlayerState::error; }) &&
            player->State() != VideoPlayerState::error)
            return true;
        return Fail(command, "the video at " + std::to_string(command.seconds) + " s", VideoStateText(*player));
    }
    case ScriptOp::waitVideoFrame: {
        // Remembers which picture is there now. If serial 7 is showing, a playing video passes
        // once another serial such as 8 arrives, while a paused one passes with 7 as soon as it is
        // not loading.
        const VideoFrame* before = player->Frame();
        const std::uint64_t serial = before ? before->serial : 0;
        // Playing: a picture newer than the one shown now. Paused: the one it stopped on.
        auto drawn = [&] {
            const VideoFrame* frame = player->Frame();
            if (!frame || player->Loading()) return false;
            return player->State() != VideoPlayerState::playing || frame->serial != serial;
        };
        if (FramesUntil(drawn)) {
            // One more frame lets the scene run with the new picture available before the next
            // command, which may be a screenshot.
            Frame();
            return true;
        }
        return Fail(command, "a video picture", VideoStateText(*player));
    }
    default: return false;
    }
}

// Returns false in every case, so a caller can report and give up in one statement: return
// Fail(...).
bool ScriptDriver::Fail(const ScriptCommand& command, const std::string& expected, const std::string& found) {
    err << "script line " << command.line << ": " << command.source << "\n"
        << "  expected: " << expected << "\n"
        << "  found:    " << found << "\n";
    return false;
}

// Finds where a finger would press the object: the centre of its visible part, not of its whole
// rectangle. An object 100 high that starts at y 600 on a screen 640 high shows 40 units, so the
// press goes to y 620; its own centre at 650 would be off the screen. When nothing is visible it
// fails and leaves x and y as they were.
bool ScriptDriver::PressPoint(const ScriptCommand& command, SceneObject& object, float& x, float& y) {
    // Rectangles are read next, and changes since the last frame may not have been laid out yet.
    engine.UpdateLayout();
    Rect visible = SceneQuery::VisibleRect(object);
    if (visible.width <= 0 || visible.height <= 0) {
        Rect r = object.Rect().WorldRect();
        std::ostringstream s;
        s << Quoted(command.target.ToString()) << " lies outside the screen or its scroll view (rectangle " << PointText(r.x, r.y)
          << " size " << PointText(r.width, r.height) << ")";
        return Fail(command, "an object on screen to press", s.str());
    }
    Vec2 c = visible.Center();
    x = c.x;
    y = c.y;
    return true;
}

// Presses and releases at the object's visible centre through the ordinary pointer queue, so
// whatever covers the object receives the tap as it would from a user. A tap that lands elsewhere
// is only noted and the command still succeeds, unlike in Type.
bool ScriptDriver::Tap(const ScriptCommand& command) {
    std::string why;
    SceneObject* object = SceneQuery::Shown(engine.GetScene(), command.target, &why);
    if (!object) return Fail(command, "a shown object " + Quoted(command.target.ToString()), why);
    float x = 0, y = 0;
    if (!PressPoint(command, *object, x, y)) return false;
    SceneObject* hit = engine.Pointer().HitTest({x, y});
    // Press and release get a frame each, so the app sees the pressed state before the release
    // arrives.
    engine.QueuePointerDown({x, y});
    Frame();
    engine.QueuePointerUp({x, y});
    Frame();
    if (hit != object && !(hit && hit->IsDescendantOf(*object)))
        out << "  note: the tap on " << command.target.ToString() << " landed on "
            << (hit ? SceneQuery::PathOf(*hit) : std::string("nothing")) << "\n";
    return true;
}

// Focuses the input by a tap and then hands it the whole text in one call. It fails if something
// covers the input, because the text would otherwise enter a field that a user could not reach.
bool ScriptDriver::Type(const ScriptCommand& command) {
    std::string why;
    SceneObject* object = SceneQuery::Shown(engine.GetScene(), command.target, &why);
    if (!object) return Fail(command, "a shown text input " + Quoted(command.target.ToString()), why);
    TextInput* input = InputOf(*object);
    if (!input) return Fail(command, "a text input on " + Quoted(command.target.ToString()), "an object without one");
    float x = 0, y = 0;
    // Aims at the input itself, which may be a child of the named object and lie away from its
    // centre.
    if (!PressPoint(command, input->Object(), x, y)) return false;
    // Focus it the way a user does, so whatever covers it keeps the focus away.
    SceneObject* hit = engine.Pointer().HitTest({x, y});
    if (hit != &input->Object() && !(hit && hit->IsDescendantOf(input->Object())))
        return Fail(command, Quoted(command.target.ToString()) + " focused by a tap",
                    "the tap landed on " + (hit ? SceneQuery::PathOf(*hit) : std::string("nothing")));
    engine.QueuePointerDown({x, y});
    Frame();
    engine.QueuePointerUp({x, y});
    Frame();
    // A tap that lands may still leave the input without focus, so the result is checked before
    // text is entered.
    if (!input->IsFocused())
        return Fail(command, Quoted(command.target.ToString()) + " focused by a tap", "it did not take the focus");
    input->SetTextFromUser(command.text);
    Frame();
    return true;
}

// Drags from the object's visible centre by dx and dy, with one move per frame, so that code
// following the pointer sees a path and not a jump. The end point may lie outside the object or
// the screen.
bool ScriptDriver::Drag(const ScriptCommand& command) {
    std::string why;
    SceneObject* object = SceneQuery::Shown(engine.GetScene(), command.target, &why);
    if (!object) return Fail(command, "a shown object " + Quoted(command.target.ToString()), why);
    float x = 0, y = 0;
    if (!PressPoint(command, *object, x, y)) return false;
    engine.QueuePointerDown({x, y});
    Frame();
    int steps = std::max(1, settings.dragSteps);
    for (int i = 1; i <= steps; ++i) {
        // The share of the way covered: with dx 100 and 4 steps the moves go to x + 25, 50, 75 and
        // 100. The last one is the full distance, so the release below happens where the pointer
        // already is.
        float f = static_cast<float>(i) / steps;
        engine.QueuePointerMove({x + static_cast<float>(command.dx) * f, y + static_cast<float>(command.dy) * f});
        Frame();
    }
    engine.QueuePointerUp({x + static_cast<float>(command.dx), y + static_cast<float>(command.dy)});
    Frame();
    return true;
}

// As a user scrolls to what he wants to tap: drags of the scroll view holding it, most
// of a view's height at a time, until it shows whole (or the view moves no further).
bool ScriptDriver::ScrollTo(const ScriptCommand& command) {
    std::string why;
    SceneObject* object = SceneQuery::Shown(engine.GetScene(), command.target, &why);
    if (!object) return Fail(command, "a shown object " + Quoted(command.target.ToString()), why);
    SceneObject* view = nullptr;
    // Takes the nearest ancestor with an enabled scroll view that moves vertically. The search
    // starts at the parent, so a scroll view on the object itself does not count. If there is
    // none, the loop below is skipped and PressPoint alone decides the result.
    for (SceneObject* p = object->Parent(); p && !view; p = p->Parent())
        if (const ScrollView* v = p->GetComponent<ScrollView>(); v && v->IsEnabled() && v->vertical) view = p;
    constexpr int maxDrags = 40;
    constexpr float margin = 8;
    for (int i = 0; view && i < maxDrags; ++i) {
        engine.UpdateLayout();
        const Rect area = SceneQuery::VisibleRect(*view);
        const Rect r = object->Rect().WorldRect();
        float dy = 0;
        // Works out how far the content must move, leaving a margin of 8. With a view from y 100
        // to 500, an object at 600 that is 50 high ends at 650 and needs 500 - 650 - 8 = -158, a
        // drag upwards. An object taller than the view is placed by its top edge, since it cannot
        // fit whole.
        if (r.y < area.y || r.height > area.height)
            dy = area.y - r.y + margin;
        else if (r.y + r.height > area.y + area.height)
            dy = area.y + area.height - (r.y + r.height) - margin;
        if (std::fabs(dy) < 0.5f || area.height <= 0) break;
        // One drag covers at most 60 percent of the view's height, and starts at 80 percent when
        // going up or 20 percent when going down, so the pointer stays inside the view. For a view
        // from 100 to 500, a needed -458 becomes -240, from y 420 to 180; the next pass does the
        // rest.
        const float step = area.height * 0.6f;
        dy = std::clamp(dy, -step, step);
        const Vec2 from{area.x + area.width / 2, dy < 0 ? area.y + area.height * 0.8f : area.y + area.height * 0.2f};
        engine.QueuePointerDown(from);
        Frame();
        const int steps = std::max(1, settings.dragSteps);
        for (int k = 1; k <= steps; ++k) {
            engine.QueuePointerMove({from.x, from.y + dy * static_cast<float>(k) / steps});
            Frame();
        }
        engine.QueuePointerUp({from.x, from.y + dy});
        Frame();
        engine.UpdateLayout();
        // A drag that moved the object by less than half a unit means that the view cannot scroll
        // further; going on would just spend the remaining drags.
        if (std::fabs(object->Rect().WorldRect().y - r.y) < 0.5f) break;  // at the end of the view
    }
    float x = 0, y = 0;
    // Success means that some part can be pressed, even if the object could not be brought fully
    // into view.
    return PressPoint(command, *object, x, y);
}

// Compares the whole label exactly, including case and spaces. The label is the object's own or
// the first one shown below it.
bool ScriptDriver::ExpectText(const ScriptCommand& command) {
    std::string why;
    SceneObject* object = SceneQuery::Shown(engine.GetScene(), command.target, &why);
    if (!object) return Fail(command, "a shown object " + Quoted(command.target.ToString()) + " reading " + Quoted(command.text), why);
    Text* label = SceneQuery::LabelOf(*object);
    if (!label) return Fail(command, "text " + Quoted(command.text), "an object without a label");
    if (label->GetText() != command.text) return Fail(command, "text " + Quoted(command.text), "text " + Quoted(label->GetText()));
    return true;
}

// With "Name#K" just that object must be hidden; with a plain name every object so named must be.
// An object that does not exist fails in both cases, so a misspelt name cannot pass as hidden.
bool ScriptDriver::ExpectHidden(const ScriptCommand& command) {
    const Scene& scene = engine.GetScene();
    if (command.target.indexGiven) {
        std::string why;
        SceneObject* object = SceneQuery::Any(scene, command.target, &why);
        if (!object) return Fail(command, Quoted(command.target.ToString()) + " hidden", why);
        if (object->ActiveInHierarchy()) return Fail(command, Quoted(command.target.ToString()) + " hidden", "it is shown");
        return true;
    }
    auto all = SceneQuery::Named(scene, command.target.name, true);
    if (all.empty()) return Fail(command, Quoted(command.target.name) + " hidden", "no object of that name");
    auto shown = SceneQuery::Named(scene, command.target.name, false);
    if (!shown.empty())
        return Fail(command, "every object named " + Quoted(command.target.name) + " hidden",
                    std::to_string(shown.size()) + " of " + std::to_string(all.size()) + " shown");
    return true;
}

bool ScriptDriver::ExpectToast(const ScriptCommand& command) {
    // Picks up toasts raised since the last frame, for instance by a hook between two commands.
    CollectToasts();
    auto it = std::find(pendingToasts.begin(), pendingToasts.end(), command.text);
    if (it == pendingToasts.end()) {
        std::string found;
        for (auto& t : pendingToasts) found += (found.empty() ? "" : ", ") + Quoted(t);
        return Fail(command, "a toast " + Quoted(command.text), found.empty() ? "no toast since the last check" : "toasts " + found);
    }
    // Drops the match and everything before it, so checks follow the order of appearance. With A,
    // B and C pending, expecting B leaves C, and a later check for A fails unless it is shown
    // again.
    pendingToasts.erase(pendingToasts.begin(), it + 1);
    return true;
}

namespace {
std::string ColorText(const int (&rgba)[4]) {
    std::ostringstream s;
    s << rgba[0] << " " << rgba[1] << " " << rgba[2] << " " << rgba[3];
    return s.str();
}
}  // namespace

// Compares all four channels exactly as bytes, alpha included, with no tolerance.
bool ScriptDriver::ExpectColor(const ScriptCommand& command) {
    const std::string expected = "colour " + ColorText(command.rgba);
    std::string why;
    SceneObject* object = SceneQuery::Shown(engine.GetScene(), command.target, &why);
    if (!object) return Fail(command, "a shown object " + Quoted(command.target.ToString()) + " of " + expected, why);
    // A button of the widget kit is asked for its accent colour, anything else for its tint.
    Color color;
    if (auto* button = object->GetComponent<Button>())
        color = button->color;
    else if (auto* graphic = object->GetComponent<Graphic>())
        color = graphic->GetColor();
    else
        return Fail(command, expected, "an object with neither a button nor an image");
    const float channels[4] = {color.r, color.g, color.b, color.a};
    int found[4];
    // Channels are clamped to 0 to 1 before scaling, so an overbright 1.2 counts as 255; 0.5 gives
    // 127.5, which rounds to 128.
    for (int i = 0; i < 4; ++i) found[i] = static_cast<int>(std::lround(std::clamp(channels[i], 0.f, 1.f) * 255));
    if (!std::equal(std::begin(found), std::end(found), std::begin(command.rgba)))
        return Fail(command, expected, "colour " + ColorText(found));
    return true;
}

// Saves a picture of the scene under the name given; an absolute path is used as it stands.
// Without a renderer, or without a folder for relative names, the command is skipped and counts as
// passed, so the same script runs in every build. Each of these notes is printed once per driver.
bool ScriptDriver::Screenshot(const ScriptCommand& command) {
    std::filesystem::path path(command.text);
    if (!screenshotter) {
        if (!toldNoRenderer) out << "  screenshots are skipped: this build has no renderer\n";
        toldNoRenderer = true;
        return true;
    }
    if (path.is_relative()) {
        // Relative names belong to the screenshot folder, never to whatever folder the run
        // was started in.
        for (const auto& piece : path)
            if (piece == "..") return Fail(command, "a name inside the screenshot folder", Quoted(command.text));
        // A name containing ".." has already failed by now, whether or not a folder is set, so
        // such a script fails the same way in both cases.
        if (settings.screenshotDir.empty()) {
            if (!toldNoScreenshotFolder)
                out << "  screenshots with relative names are skipped: no --screenshots folder was given\n";
            toldNoScreenshotFolder = true;
            return true;
        }
        path = std::filesystem::path(settings.screenshotDir) / path;
    }
    std::error_code ec;
    // The error code is not examined: if the folder cannot be made, the save below fails and
    // reports it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    engine.UpdateLayout();
    if (!screenshotter->Save(engine.GetScene(), path.string()))
        return Fail(command, "a picture written to " + path.string(), "the renderer could not write it");
    return true;
}

// Runs one command and returns whether it succeeded. The first switch only adds a pause before
// commands that stand for a user's action; the second does the work.
bool ScriptDriver::Execute(const ScriptCommand& command) {
    std::string why;
    switch (command.op) {
    case ScriptOp::tap:
    case ScriptOp::type:
    case ScriptOp::submit:
    case ScriptOp::drag:
    case ScriptOp::back:
    case ScriptOp::key:
        // The hook decides how the pause is spent; no frame is run here.
        if (hooks.userPause) hooks.userPause(settings.userStepSeconds);
        break;
    default:
        break;
    }
    switch (command.op) {
    case ScriptOp::tap: return Tap(command);
    case ScriptOp::type: return Type(command);
    case ScriptOp::submit: {
        SceneObject* object = SceneQuery::Shown(engine.GetScene(), command.target, &why);
        if (!object) return Fail(command, "a shown text input " + Quoted(command.target.ToString()), why);
        TextInput* input = InputOf(*object);
        if (!input) return Fail(command, "a text input on " + Quoted(command.target.ToString()), "an object without one");
        // Submits the input directly, without a tap or a focus check, so a covered input can be
        // submitted too. The frame after it lets the app react.
        input->Submit();
        Frame();
        return true;
    }
    case ScriptOp::drag: return Drag(command);
    case ScriptOp::scrollTo: return ScrollTo(command);
    case ScriptOp::back:
        engine.QueueBackKey();
        Frame();
        return true;
    case ScriptOp::wait: {
        // Counts frames instead of real time, so the result does not depend on the machine's
        // speed: 0.5 s at a frame time of 0.02 s is 25 frames. A wait shorter than that still runs
        // one frame.
        long count = std::lround(command.seconds / settings.frameSeconds);
        for (long i = 0; i < std::max(1L, count) && !Quit(); ++i) Frame();
        return true;
    }
    case ScriptOp::sleep: {
        using Clock = std::chrono::steady_clock;
        // Unlike wait, this lasts for real time, with frames spaced at their normal rate. For 0.05
        // s at 0.02 s a frame, frames start at 0, 0.02 and 0.04; the next would start at 0.06, so
        // the loop ends and the rest is slept until 0.05.
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(command.seconds));
        const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.frameSeconds));
        while (!Quit()) {
            auto next = Clock::now() + frame;
            Frame();
            if (next >= end) break;
            std::this_thread::sleep_until(next);
        }
        std::this_thread::sleep_until(end);
        return true;
    }
    case ScriptOp::waitIdle: {
        // A time given in the script replaces the default, even when it is 0.
        double bound = command.secondsGiven ? command.seconds : settings.idleTimeoutSeconds;
        if (!WaitIdle(bound, &why)) return Fail(command, "no request in flight and no picture queued", why);
        return true;
    }
    case ScriptOp::dump:
        // The dump reads rectangles as they are, so the layout is brought up to date first.
        engine.UpdateLayout();
        if (!SceneDump::WriteFile(engine.GetScene(), command.text, &why)) return Fail(command, "the scene written", why);
        return true;
    case ScriptOp::screenshot: return Screenshot(command);
    case ScriptOp::expectText: return ExpectText(command);
    case ScriptOp::expectVisible: {
        SceneObject* object = SceneQuery::Shown(engine.GetScene(), command.target, &why);
        if (!object) return Fail(command, Quoted(command.target.ToString()) + " shown", why);
        return true;
    }
    case ScriptOp::expectHidden: return ExpectHidden(command);
    case ScriptOp::expectScreen: {
        std::string current = hooks.currentScreen ? hooks.currentScreen() : std::string();
        if (current != command.text) return Fail(command, "screen " + Quoted(command.text), "screen " + Quoted(current));
        return true;
    }
    case ScriptOp::expectToast: return ExpectToast(command);
    case ScriptOp::expectColor: return ExpectColor(command);
    case ScriptOp::key: {
        static const std::pair<const char*, NavigationKey> keys[] = {
            {"tab", NavigationKey::tab},     {"shift-tab", NavigationKey::shiftTab}, {"enter", NavigationKey::enter},
            {"space", NavigationKey::space}, {"left", NavigationKey::left},          {"right", NavigationKey::right},
            {"up", NavigationKey::up},       {"down", NavigationKey::down},          {"escape", NavigationKey::escape},
        };
        for (const auto& [name, key] : keys)
            if (command.text == name) engine.QueueKey(key);
        // The key is only queued above; this frame handles it, so a following expectFocus sees the
        // new focus.
        Frame();
        return true;
    }
    case ScriptOp::expectFocus: {
        const SceneObject* focused = engine.Keyboard().Focused();
        // No focus reads as "none", so the same command can check that nothing is focused.
        std::string current = focused ? focused->Name() : "none";
        if (current != command.text) return Fail(command, "keyboard focus on " + Quoted(command.text), Quoted(current));
        return true;
    }
    // The simulated log-in services follow. A missing hook fails the command, and a hook that
    // refuses gives its reason through why. None of these cases runs a frame, so what the app
    // makes of the change shows only after a later command that does.
    case ScriptOp::fbSession:
        if (!hooks.setFacebookSession) return Fail(command, "a simulated Facebook", "none in this build");
        if (!hooks.setFacebookSession(command.text == "on", &why)) return Fail(command, "the session set", why);
        return true;
    case ScriptOp::fbLogin:
        if (!hooks.setFacebookLoginOutcome) return Fail(command, "a simulated Facebook", "none in this build");
        if (!hooks.setFacebookLoginOutcome(command.text, &why)) return Fail(command, "the log-in outcome set", why);
        return true;
    case ScriptOp::google:
        if (!hooks.googleControl) return Fail(command, "the sign-in controller", "none in this build");
        if (!hooks.googleControl(command.text, &why)) return Fail(command, "the Google control", why);
        return true;
    case ScriptOp::googleLogin:
        if (!hooks.setGoogleLoginOutcome) return Fail(command, "a simulated Google Sign-In", "none in this build");
        if (!hooks.setGoogleLoginOutcome(command.text, &why)) return Fail(command, "the sign-in outcome set", why);
        return true;
    case ScriptOp::fbAccount:
        if (!hooks.setFacebookAccount) return Fail(command, "a simulated Facebook", "none in this build");
        // Here why is printed as what was expected, with the script's text as what was found, so
        // the hook must word it as a requirement and not as an error. The Google account,
        // offerwall and ads commands print it the same way.
        if (!hooks.setFacebookAccount(command.text, &why)) return Fail(command, why, Quoted(command.text));
        return true;
    case ScriptOp::googleAccount:
        if (!hooks.setGoogleAccount) return Fail(command, "a simulated Google Sign-In", "none in this build");
        if (!hooks.setGoogleAccount(command.text, &why)) return Fail(command, why, Quoted(command.text));
        return true;
    case ScriptOp::echo:
        // Flushed at once: whoever watches the output may act on it.
        out << command.text << std::endl;
        return true;
    case ScriptOp::pushToken:
    case ScriptOp::pushMessage:
    case ScriptOp::deepLink:
    case ScriptOp::openLink:
    case ScriptOp::clipboard:
    case ScriptOp::expectClipboard:
    case ScriptOp::expectSetting: return ExecuteMessaging(command);
    // Offerwall, ads and the app's pause state.
    case ScriptOp::offerwall:
        if (!hooks.offerwallCommand) return Fail(command, "a simulated offerwall", "none in this build");
        if (!hooks.offerwallCommand(command.words, &why)) return Fail(command, why, "refused");
        return true;
    case ScriptOp::ads:
        if (!hooks.adsCommand) return Fail(command, "a simulated ad service", "none in this build");
        if (!hooks.adsCommand(command.words, &why)) return Fail(command, why, "refused");
        return true;
    case ScriptOp::expectVideo:
    case ScriptOp::videoSeek:
    case ScriptOp::waitVideoFrame: return ExecuteVideo(command);
    case ScriptOp::appPause:
        if (!hooks.setAppPaused) return Fail(command, "pause notices", "none in this build");
        // "on" pauses the app; any other word resumes it.
        hooks.setAppPaused(command.text == "on");
        return true;
    }
    // The switch has no default, so a new ScriptOp without a case ends here and fails instead of
    // passing silently.
    return Fail(command, "a known command", "an unhandled one");
}

// Push messages, dynamic links, clipboard and stored settings. What arrives is
// delivered at the next frame, as the services deliver on the frame thread.
bool ScriptDriver::ExecuteMessaging(const ScriptCommand& command) {
    std::string why;
    auto missing = [&](const char* what) { return Fail(command, what, "none in this build"); };
    switch (command.op) {
    case ScriptOp::pushToken:
        if (!hooks.receivePushToken) return missing("a simulated push service");
        hooks.receivePushToken(command.text);
        Frame();
        return true;
    case ScriptOp::pushMessage: {
        if (!hooks.receivePushMessage) return missing("a simulated push service");
        // The message is parsed before anything is delivered, so malformed JSON fails the command
        // and the app receives nothing.
        auto message = PushMessageScript::Parse(command.text, &why);
        if (!message) return Fail(command, "a push message", why);
        hooks.receivePushMessage(*message);
        Frame();
        return true;
    }
    case ScriptOp::deepLink:
        if (!hooks.receiveDeepLink) return missing("a simulated dynamic-links service");
        // "none" is passed on as an empty optional, which the receiver can tell from a link with
        // empty text.
        hooks.receiveDeepLink(command.none ? std::nullopt : std::optional<std::string>(command.text));
        Frame();
        return true;
    case ScriptOp::openLink:
        if (!hooks.openLink) return missing("a simulated dynamic-links service");
        // A refused link is noted but does not fail the command, so a script can go on to check
        // that the app did not react.
        if (!hooks.openLink(command.text, &why))
            out << "  note: " << command.text << " is not a dynamic link of this app (" << why << "); nothing reached the app\n";
        Frame();
        return true;
    case ScriptOp::clipboard:
        if (!hooks.setClipboardWorks) return missing("a clipboard");
        // "ok" makes the clipboard work; any other word makes it fail. No frame is run, as this
        // only changes how later copies behave.
        hooks.setClipboardWorks(command.text == "ok");
        return true;
    case ScriptOp::expectClipboard: {
        if (!hooks.clipboardText) return missing("a clipboard");
        const std::string held = hooks.clipboardText();
        if (held != command.text) return Fail(command, "the clipboard holding " + Quoted(command.text), Quoted(held));
        return true;
    }
    case ScriptOp::expectSetting: {
        if (!hooks.readSetting) return missing("stored settings");
        const std::optional<std::string> value = hooks.readSetting(command.key);
        // The push token is a secret of the device: a mismatch does not print it.
        const bool secret = command.key == "firebase.token";
        // Words the found value for the message, telling a setting that is missing from one that
        // is stored.
        auto shown = [&](const std::optional<std::string>& v) {
            if (!v) return std::string("no setting ") + Quoted(command.key);
            return Quoted(command.key) + " = " + (secret ? std::string("(a token, not shown)") : Quoted(*v));
        };
        // Comparing optionals keeps a missing setting apart from an empty one: "none" matches only
        // a key without a value, and empty text matches only a stored empty string.
        const std::optional<std::string> wanted = command.none ? std::nullopt : std::optional<std::string>(command.text);
        if (value != wanted) return Fail(command, command.none ? "no setting " + Quoted(command.key) : Quoted(command.key) + " = " + Quoted(command.text), shown(value));
        return true;
    }
    default: return Fail(command, "a known command", "an unhandled one");
    }
}

// Returns 0 when every command passed or the app quit by itself, and 1 at the first failure, after
// which the remaining commands are not run.
int ScriptDriver::Run(const std::vector<ScriptCommand>& commands) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const ScriptCommand& command = commands[i];
        // Checked before each command, because the one before may have closed the app. If that
        // happens after 2 of 5 commands, i is 2 and the message counts 3 not run, starting with
        // the line of this one.
        if (Quit()) {
            out << "the app quit; " << commands.size() - i << " command" << (commands.size() - i == 1 ? "" : "s")
                << " from line " << command.line << " not run\n";
            return 0;
        }
        if (hooks.beforeCommand) hooks.beforeCommand(command);
        bool ok = Execute(command);
        // Called for a failed command too, so each beforeCommand is matched by an afterCommand
        // before Run returns.
        if (hooks.afterCommand) hooks.afterCommand(command);
        if (!ok) return 1;
    }
    return 0;
}
