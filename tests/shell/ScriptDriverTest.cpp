/*
 * Runs text scripts against a small scene and checks the clicks, texts, frame counts, messages and
 * exit codes that result. Each call of Run parses a script and gives it to a new ScriptDriver,
 * which works on the fixture's engine, hooks, settings and output streams. The scene outlives a
 * single Run, so clicks, focus and typed text carry over within a test, and out and err keep
 * growing until a test clears them. Hooks take the place of the app's network, pictures, toasts,
 * screens and logins, and are set before the Run that needs them.
 */
#include "shell/headless/ScriptDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/PointerEvents.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "app/widgets/Button.h"
#include "engine/AnimationPlayer.h"
#include "shell/headless/ScriptParser.h"
#include "shell/headless/Screenshotter.h"

namespace {

// Counts the clicks that reach its object, which tells a tap that arrived from one that something
// else took.
class ClickCounter : public Component, public IPointerClickHandler {
public:
    int clicks = 0;
    void OnPointerClick(PointerEventData&) override { ++clicks; }
};

// Records which drag phases arrived and how far the pointer went.
class DragRecorder : public Component, public IDragHandler, public IBeginDragHandler, public IEndDragHandler {
public:
    Vec2 moved;
    bool began = false, ended = false;
    void OnBeginDrag(PointerEventData&) override { began = true; }
    // Measured from the press point and overwritten at each event, so the last event leaves the
    // whole travel: steps to -40, -80 and -120 end as -120, not as their sum.
    void OnDrag(PointerEventData& e) override { moved = e.position - e.pressPosition; }
    void OnEndDrag(PointerEventData&) override { ended = true; }
};

// Counts frames in which the back key reads as down, so a key held for two frames would count
// twice.
class BackCounter : public Component {
public:
    int presses = 0;
    void Update() override {
        if (GetEngine().BackKeyDown()) ++presses;
    }
};

// Notes the requested paths and reports success without writing a file, so path handling can be
// tested without a renderer.
class FakeScreenshotter : public Screenshotter {
public:
    std::vector<std::string> paths;
    bool Save(Scene&, const std::string& path) override {
        paths.push_back(path);
        return true;
    }
};

// A small screen: buttons, two items of one name, a label, a text field, a hidden
// object, one outside the screen, and an input blocker over everything (off at first).
class ScriptDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.GetScene().Load([this](Scene& scene) {
            SceneObject& screen = scene.CreateObject("Screen");
            screen.Rect().SetFrame(0, 0, 360, 640);
            auto clickable = [&](const char* name, float x, float y) -> ClickCounter& {
                SceneObject& o = screen.CreateChild(name);
                o.Rect().SetFrame(x, y, 100, 40);
                o.AddComponent<Image>();
                return o.AddComponent<ClickCounter>();
            };
            button = &clickable("Button", 10, 10);
            first = &clickable("Item", 10, 60);
            second = &clickable("Item", 120, 60);
            hidden = &clickable("Hidden", 10, 110);
            // The object stays in the scene but inactive, so a lookup can report it as hidden
            // instead of unknown.
            hidden->Object().SetActive(false);
            // Its centre is at x 450 on a screen 360 wide, so it counts as shown and yet cannot be
            // pressed.
            offscreen = &clickable("Offscreen", 400, 10);

            SceneObject& label = screen.CreateChild("Label");
            label.Rect().SetFrame(10, 160, 200, 30);
            label.AddComponent<Text>().SetText("مرحبا");

            SceneObject& panel = screen.CreateChild("Panel");
            panel.Rect().SetFrame(0, 200, 360, 100);
            // The panel has no text of its own. Checks of the panel's text therefore have to find
            // this child.
            SceneObject& caption = panel.CreateChild("Caption");
            caption.AddComponent<Text>().SetText("عنوان");
            Image& bar = panel.AddComponent<Image>();
            bar.SetFilled(true);
            // A quarter is exact in binary, so the dump test can compare the fill with 0.25
            // without a tolerance.
            bar.SetFillAmount(0.25f);
            // Keeps the bar from receiving pointer events.
            bar.SetRaycastTarget(false);

            SceneObject& field = screen.CreateChild("Field");
            field.Rect().SetFrame(10, 320, 200, 40);
            input = &field.AddComponent<TextInput>();

            SceneObject& list = screen.CreateChild("List");
            list.Rect().SetFrame(0, 380, 360, 100);
            list.AddComponent<Image>();
            drag = &list.AddComponent<DragRecorder>();

            back = &screen.AddComponent<BackCounter>();

            // A widget-kit button whose accent colour differs from its image's tint.
            SceneObject& kit = screen.CreateChild("KitButton");
            kit.Rect().SetFrame(120, 110, 100, 40);
            kit.AddComponent<Image>().SetColor(Color::FromBytes(10, 20, 30, 255));
            kit.AddComponent<AnimationPlayer>();
            kit.AddComponent<Button>().color = Color::FromBytes(76, 175, 80, 255);

            blocker = &screen.CreateChild("Blocker");
            blocker->Rect().SetFrame(0, 0, 360, 640);
            blocker->AddComponent<Image>();
            blocker->SetActive(false);
        });
        // One frame has already run when a test body starts, so tests compare clock readings with
        // an earlier one and do not expect zero.
        engine.RunFrame(1.0 / 60);
    }

    // Parses the script, runs it on a fresh driver and returns the exit code, which is 0 on
    // success and 1 when a step fails. Nothing is reset in the scene or the streams between calls.
    int Run(const std::string& script) {
        auto parsed = ScriptParser::Parse(script);
        // The streamed text is evaluated only when the expectation fails, so dereferencing the
        // error here is fine for a script that parsed.
        EXPECT_FALSE(parsed.error) << *parsed.error;
        ScriptDriver driver(engine, hooks, settings, out, err);
        driver.SetScreenshotter(screenshotter);
        int code = driver.Run(parsed.commands);
        frames = driver.FramesRun();
        return code;
    }

    Engine engine;
    ScriptHooks hooks;
    ScriptDriverSettings settings;
    // Notices go to out and failure reports to err. Both append, so a test that runs several
    // scripts clears them when it needs the text of one run alone.
    std::ostringstream out, err;
    // Null stands for a build without a renderer. A test that sets it keeps ownership of the
    // object.
    Screenshotter* screenshotter = nullptr;
    // Frames of the latest Run only, replaced at each call.
    std::size_t frames = 0;
    // These point into the scene that SetUp builds and are not owned here.
    ClickCounter *button = nullptr, *first = nullptr, *second = nullptr, *hidden = nullptr, *offscreen = nullptr;
    TextInput* input = nullptr;
    DragRecorder* drag = nullptr;
    BackCounter* back = nullptr;
    SceneObject* blocker = nullptr;
};

TEST_F(ScriptDriverTest, TapPressesAndReleasesAtTheCentreOfTheKthShownObject) {
    // Numbers count from 1 among shown objects of the same name, and a name without a number means
    // the first.
    EXPECT_EQ(Run("tap Button\ntap Item#2\ntap Item\n"), 0) << err.str();
    EXPECT_EQ(button->clicks, 1);
    EXPECT_EQ(first->clicks, 1);
    EXPECT_EQ(second->clicks, 1);
}

TEST_F(ScriptDriverTest, TheInputBlockerTakesTheTap) {
    blocker->SetActive(true);
    // A tap taken by another object is no failure: the script returns 0 and a notice in out names
    // the object that got it. The type command is stricter and fails in the same situation.
    EXPECT_EQ(Run("tap Button\n"), 0) << err.str();
    EXPECT_EQ(button->clicks, 0);
    EXPECT_NE(out.str().find("landed on Screen/Blocker"), std::string::npos) << out.str();
}

TEST_F(ScriptDriverTest, FailedStepsReportLineExpectedAndFoundThenStop) {
    struct Case {
        std::string line;
        std::string expected;
        std::string found;
    };
    // Three texts per case: the script line, what the report says was expected and what it says
    // was found. An expect-hidden without a number wants every object of that name hidden, and a
    // name that does not exist fails it, so a misspelling cannot pass as hidden.
    const std::vector<Case> cases = {
        {"tap Hidden", "a shown object \"Hidden\"", "no shown object named \"Hidden\" (1 hidden)"},
        {"tap Item#3", "a shown object \"Item#3\"", "only 2 shown objects named \"Item\""},
        {"tap Nothing", "a shown object \"Nothing\"", "no shown object named \"Nothing\""},
        {"tap Offscreen", "an object on screen to press", "lies outside the screen"},
        {"expect-text Label وداعا", "text \"وداعا\"", "text \"مرحبا\""},
        {"expect-text Panel خطأ", "text \"خطأ\"", "text \"عنوان\""},
        {"expect-visible Hidden", "\"Hidden\" shown", "(1 hidden)"},
        {"expect-hidden Item", "every object named \"Item\" hidden", "2 of 2 shown"},
        {"expect-hidden Item#1", "\"Item#1\" hidden", "it is shown"},
        {"expect-hidden Ghost", "\"Ghost\" hidden", "no object of that name"},
        {"expect-screen Home", "screen \"Home\"", "screen \"Login\""},
        {"expect-toast تم", "a toast \"تم\"", "no toast since the last check"},
        {"expect-color KitButton 10 20 30 255", "colour 10 20 30 255", "colour 76 175 80 255"},
        {"expect-color Button 255 255 255 128", "colour 255 255 255 128", "colour 255 255 255 255"},
        {"expect-color Label#2 0 0 0 255", "a shown object \"Label#2\"", "only 1 shown object named \"Label\""},
        {"expect-color Caption 0 0 0 255", "colour 0 0 0 255", "colour 255 255 255 255"},
        {"type Label نص", "a text input on \"Label\"", "an object without one"},
        {"fb-session on", "a simulated Facebook", "none in this build"},
        {"dump /nonexistent-folder/x.json", "the scene written", "cannot write"},
    };
    hooks.currentScreen = [] { return std::string("Login"); };
    for (const auto& c : cases) {
        out.str("");
        err.str("");
        // The counter lives in the scene and would carry a click from one case into the next.
        button->clicks = 0;
        // The failing line stands between two good ones. The "back" before it makes the reported
        // line number 2, which shows that lines are counted, and the tap after it must not happen.
        EXPECT_EQ(Run("back\n" + c.line + "\ntap Button\n"), 1) << c.line;
        std::string message = err.str();
        EXPECT_NE(message.find("script line 2: " + c.line), std::string::npos) << message;
        EXPECT_NE(message.find("expected: " + c.expected), std::string::npos) << message;
        EXPECT_NE(message.find("found:    "), std::string::npos) << message;
        EXPECT_NE(message.find(c.found), std::string::npos) << message;
        EXPECT_EQ(button->clicks, 0) << "nothing after a failed step runs: " << c.line;
    }
}

TEST_F(ScriptDriverTest, PassingExpectations) {
    hooks.currentScreen = [] { return std::string("Home"); };
    blocker->SetActive(false);
    // The Panel text is found in its child Caption. KitButton reports the accent colour of its
    // widget and not the tint 10 20 30 of its image, while the object named Button has only an
    // untinted image and so reports white.
    EXPECT_EQ(Run("expect-text Label مرحبا\n"
                  "expect-text Panel عنوان\n"
                  "expect-visible Item#2\n"
                  "expect-hidden Hidden\n"
                  "expect-hidden Blocker\n"
                  "expect-screen Home\n"
                  "expect-color KitButton 76 175 80 255\n"
                  "expect-color Button 255 255 255 255\n"),
              0)
        << err.str();
}

TEST_F(ScriptDriverTest, TypeFocusesByTapAndSetsTheText) {
    std::vector<std::string> changes;
    input->onValueChanged.AddListener([&](std::string v) { changes.push_back(v); });
    // The extra space after the object name is dropped, while the space inside the text is kept.
    EXPECT_EQ(Run("type Field  مصر 123\n"), 0) << err.str();
    EXPECT_EQ(input->GetText(), "مصر 123");
    EXPECT_TRUE(input->IsFocused());
    // The text is set in one go, so listeners hear of one change and not one for each character.
    EXPECT_EQ(changes, std::vector<std::string>{"مصر 123"});

    blocker->SetActive(true);
    // Here the covered field is a failure, because the tap that should give it focus landed
    // elsewhere.
    EXPECT_EQ(Run("type Field x\n"), 1);
    EXPECT_NE(err.str().find("the tap landed on Screen/Blocker"), std::string::npos) << err.str();
}

TEST_F(ScriptDriverTest, SubmitEndsEditing) {
    std::string submitted;
    // The listener receives the final text when editing ends, and the field must then have lost
    // its focus.
    input->onEndEdit.AddListener([&](std::string v) { submitted = v; });
    EXPECT_EQ(Run("type Field برمجة\nsubmit Field\n"), 0) << err.str();
    EXPECT_EQ(submitted, "برمجة");
    EXPECT_FALSE(input->IsFocused());
}

TEST_F(ScriptDriverTest, DragMovesThroughTheDragPhases) {
    EXPECT_EQ(Run("drag List -120 0\n"), 0) << err.str();
    EXPECT_TRUE(drag->began);
    EXPECT_TRUE(drag->ended);
    // The drag has to reach the full offset before it is released, since the recorder keeps only
    // the last position reported.
    EXPECT_FLOAT_EQ(drag->moved.x, -120);
    EXPECT_FLOAT_EQ(drag->moved.y, 0);
}

TEST_F(ScriptDriverTest, BackKeyIsDownForOneFrame) {
    // Two presses in a row must count as two. The wait adds 30 more frames, in which a key left
    // down would push the count above 2.
    EXPECT_EQ(Run("back\nback\nwait 0.5\n"), 0);
    EXPECT_EQ(back->presses, 2);
}

TEST_F(ScriptDriverTest, WaitRunsFramesOfASixtiethOnTheVirtualClock) {
    double before = engine.Time().UnscaledTime();
    EXPECT_EQ(Run("wait 2\n"), 0);
    // Two seconds at 60 frames a second make 120 frames, each moving the virtual clock by a
    // sixtieth.
    EXPECT_EQ(frames, 120u);
    // The small tolerance allows for rounding when 120 steps of a sixtieth are added up.
    EXPECT_NEAR(engine.Time().UnscaledTime() - before, 2.0, 1e-6);
}

TEST_F(ScriptDriverTest, SleepKeepsFramesRunning) {
    int afterFrames = 0;
    hooks.afterFrame = [&] { ++afterFrames; };
    EXPECT_EQ(Run("sleep 0.05\n"), 0);
    // The number of frames in a sleep is not fixed, so the test asks for at least one and then
    // checks that the hook ran once for each frame.
    EXPECT_GE(afterFrames, 1);
    EXPECT_EQ(static_cast<std::size_t>(afterFrames), frames);
}

TEST_F(ScriptDriverTest, WaitIdleWaitsForRequestsAndPictures) {
    int requestFrames = 5, pictureFrames = 12, waits = 0;
    // Both hooks count down when asked, so the numbers below hold only while the driver asks each
    // of them once a frame. Requests read 5, 4, 3, 2, 1 and then 0, while pictures stay busy for
    // twelve frames.
    hooks.requestsInFlight = [&]() -> std::size_t { return requestFrames > 0 ? requestFrames-- : 0; };
    hooks.picturesQueued = [&] { return pictureFrames-- > 0; };
    hooks.waitForNetwork = [&](std::chrono::milliseconds) { ++waits; };
    EXPECT_EQ(Run("wait-idle\n"), 0) << err.str();
    // At most zero and not exactly zero, because the picture hook goes on counting down through
    // the quiet frames.
    EXPECT_LE(requestFrames, 0);
    EXPECT_LE(pictureFrames, 0);
    EXPECT_EQ(waits, 5) << "it sleeps on the network only while requests are in flight";
    // Being idle takes three quiet frames in a row, so 12 busy frames and 3 quiet ones give 15.
    EXPECT_EQ(frames, 15u) << "twelve busy frames, then three quiet ones";
}

TEST_F(ScriptDriverTest, WaitIdleSleepsWhilePicturesDecodeWithNoRequestInFlight) {
    int decodingFrames = 4, waits = 0;
    hooks.requestsInFlight = []() -> std::size_t { return 0; };
    // Only reads the counter. The hook below does the counting, so asking this one more often does
    // not change the result.
    hooks.picturesQueued = [&] { return decodingFrames > 0; };
    hooks.picturesDecoding = [&] { return decodingFrames-- > 0; };
    hooks.waitForNetwork = [&](std::chrono::milliseconds) { ++waits; };
    EXPECT_EQ(Run("wait-idle\n"), 0) << err.str();
    // Decoding is true four times, at 4, 3, 2 and 1, and each of these has to lead to one wait
    // even though no request is in flight.
    EXPECT_EQ(waits, 4) << "the decoding pictures wake the wait; no spinning meanwhile";
}

TEST_F(ScriptDriverTest, WaitIdleIsBounded) {
    // The count never falls, so only the limit given in the script can end the wait.
    hooks.requestsInFlight = []() -> std::size_t { return 2; };
    // Sleeps for real, as a network with nothing to deliver would.
    hooks.waitForNetwork = [](std::chrono::milliseconds t) { std::this_thread::sleep_for(t); };
    EXPECT_EQ(Run("wait-idle 0.2\nexpect-screen Never\n"), 1);
    EXPECT_NE(err.str().find("still busy after 0.2 s: 2 requests in flight"), std::string::npos) << err.str();
}

TEST_F(ScriptDriverTest, ExpectToastTakesToastsInOrder) {
    std::vector<std::string> shown = {"أولا", "ثانيا"};
    // Hands over the toasts and empties the list, so each toast reaches the driver once.
    hooks.takeToasts = [&] {
        auto taken = shown;
        shown.clear();
        return taken;
    };
    EXPECT_EQ(Run("wait 0.1\nexpect-toast ثانيا\n"), 0) << err.str();
    // One toast is shown and two checks ask for it: the first uses it up and the second fails,
    // hence the exit code 1.
    shown = {"أولا"};
    // "أولا" before "ثانيا" was passed over by the first check and is gone.
    EXPECT_EQ(Run("wait 0.1\nexpect-toast أولا\nexpect-toast أولا\n"), 1);
}

TEST_F(ScriptDriverTest, DumpWritesTheTreeWithWhatEachObjectShows) {
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("college-dump-" + std::to_string(::getpid()) + ".json");
    input->SetText("نص");
    EXPECT_EQ(Run("dump " + path.string() + "\n"), 0) << err.str();
    std::ifstream in(path);
    auto dump = nlohmann::json::parse(in, nullptr, false);
    // Removed before the first ASSERT, which could otherwise leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["screen"], nlohmann::json({360, 640}));
    const auto& screen = dump["objects"][0];
    EXPECT_EQ(screen["name"], "Screen");
    std::map<std::string, nlohmann::json> byName;
    // Later children replace earlier ones of the same name, so "Item" here is the second of the
    // two.
    for (const auto& child : screen["children"]) byName[child["name"]] = child;
    EXPECT_EQ(byName["Hidden"]["active"], false);
    EXPECT_EQ(byName["Hidden"]["visible"], false);
    EXPECT_EQ(byName["Button"]["rect"], nlohmann::json({10, 10, 100, 40}));
    EXPECT_EQ(byName["Label"]["text"]["text"], "مرحبا");
    EXPECT_EQ(byName["Panel"]["image"]["fill"], 0.25);
    EXPECT_EQ(byName["Panel"]["children"][0]["text"]["text"], "عنوان");
    EXPECT_EQ(byName["Field"]["text"]["text"], "نص");
    // The text of the field comes from its TextInput, and an "input" entry marks that the object
    // has one.
    EXPECT_TRUE(byName["Field"].contains("input"));
    // Components are listed by class name in the order in which they were added.
    EXPECT_EQ(byName["Item"]["components"], nlohmann::json({"Image", "ClickCounter"}));
}

TEST_F(ScriptDriverTest, ScreenshotsGoThroughTheRendererOrAreSkipped) {
    // Missing pictures do not fail a script, so the same script also runs in a build that cannot
    // draw.
    EXPECT_EQ(Run("screenshot a.png\nscreenshot b.png\n"), 0);
    EXPECT_NE(out.str().find("screenshots are skipped: this build has no renderer"), std::string::npos) << out.str();
    // The first and the last place of the word are the same, so two skipped screenshots gave one
    // notice.
    EXPECT_EQ(out.str().find("skipped"), out.str().rfind("skipped")) << "said once: " << out.str();

    FakeScreenshotter fake;
    screenshotter = &fake;
    auto dir = std::filesystem::temp_directory_path() / ("college-shots-" + std::to_string(::getpid()));
    // The folder does not exist yet. The fake writes nothing, so the folder found below must have
    // been made by the driver.
    settings.screenshotDir = dir.string();
    EXPECT_EQ(Run("screenshot a.png\nscreenshot /tmp/b.png\n"), 0) << err.str();
    ASSERT_EQ(fake.paths.size(), 2u);
    // A relative name is joined to the folder, while the absolute one below is used as it stands.
    EXPECT_EQ(fake.paths[0], (dir / "a.png").string());
    EXPECT_EQ(fake.paths[1], "/tmp/b.png");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    std::filesystem::remove_all(dir);
}

// Without a screenshot folder nothing lands in the working folder; a relative name never
// leaves the screenshot folder.
TEST_F(ScriptDriverTest, RelativeScreenshotNamesGoUnderTheScreenshotFolderOnly) {
    FakeScreenshotter fake;
    screenshotter = &fake;
    auto here = std::filesystem::temp_directory_path() / ("college-here-" + std::to_string(::getpid()));
    std::filesystem::create_directories(here);
    // The working folder belongs to the whole process, so it is remembered and put back before the
    // checks for the sake of later tests.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(here);
    EXPECT_EQ(Run("screenshot a.png\nscreenshot sub/b.png\nscreenshot /tmp/c.png\n"), 0) << err.str();
    std::filesystem::current_path(previous);
    // With screenshotDir still empty the two relative names are skipped, and only the absolute one
    // reaches the screenshotter.
    EXPECT_EQ(fake.paths, std::vector<std::string>{"/tmp/c.png"});
    EXPECT_TRUE(std::filesystem::is_empty(here)) << "nothing written in the working folder";
    EXPECT_NE(out.str().find("relative names are skipped: no --screenshots folder"), std::string::npos) << out.str();
    std::filesystem::remove_all(here);

    settings.screenshotDir = (std::filesystem::temp_directory_path() / "college-shots-outside").string();
    // The second name starts inside the folder but goes one level down and two up, ending beside
    // it. Looking only at the start of the name would miss that, so the whole path has to be
    // resolved.
    for (const char* name : {"../escaped.png", "sub/../../escaped.png"}) {
        fake.paths.clear();
        // Cleared so that the second name cannot pass on the message left by the first.
        err.str("");
        EXPECT_EQ(Run(std::string("screenshot ") + name + "\n"), 1) << name;
        EXPECT_TRUE(fake.paths.empty()) << name;
        EXPECT_NE(err.str().find("a name inside the screenshot folder"), std::string::npos) << err.str();
    }
    std::filesystem::remove_all(settings.screenshotDir);
}

// The user's steps count a person's pause (what the pictures' toasts age by); waits,
// expectations and pictures do not, and the engine's clock never takes it.
TEST_F(ScriptDriverTest, EachUserStepCountsAPersonsPause) {
    struct Case {
        const char* script;
        int pauses;
    };
    // Each user command counts once, even type, which also taps the field to focus it. The last
    // script holds no user command and so expects no pause.
    const Case cases[] = {
        {"tap Button\n", 1},
        {"type Field abc\n", 1},
        {"type Field abc\nsubmit Field\n", 2},
        {"drag List 0 -40\n", 1},
        {"back\n", 1},
        {"key tab\n", 1},
        {"wait 0.5\nwait-idle\nexpect-visible Button\nexpect-text Label مرحبا\nscreenshot /tmp/x.png\n", 0},
    };
    // 2.5 is exact in binary, so type followed by submit adds up to 5.
    settings.userStepSeconds = 2.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        double paused = 0;
        // Captures the local of this round by reference, so the hook has to be set anew before
        // each Run.
        hooks.userPause = [&](double seconds) { paused += seconds; };
        const double before = engine.Time().UnscaledTime();
        EXPECT_EQ(Run(c.script), 0) << err.str();
        EXPECT_DOUBLE_EQ(paused, 2.5 * c.pauses);
        // The longest script waits half a second plus a few idle frames. A pause of 2.5 s added to
        // this clock would break the limit at once.
        EXPECT_LT(engine.Time().UnscaledTime() - before, 1.0) << "the app's clock moves by frames only";
    }
}

TEST_F(ScriptDriverTest, AQuitEndsTheScriptWithoutFailure) {
    bool quit = false;
    hooks.quitRequested = [&] { return quit; };
    // Asks to quit in the frame where the tap has arrived, which is before the second command
    // starts.
    hooks.afterFrame = [&] {
        if (button->clicks > 0) quit = true;
    };
    // No screen hook is set and no screen has that name, so an exit code of 0 shows that the
    // second line was left out and not passed.
    EXPECT_EQ(Run("tap Button\nexpect-screen Nowhere\n"), 0) << err.str();
    EXPECT_NE(out.str().find("the app quit; 1 command from line 2 not run"), std::string::npos) << out.str();
}

TEST_F(ScriptDriverTest, ServiceCommandsReachTheirHooks) {
    std::vector<std::string> calls;
    hooks.setFacebookSession = [&](bool on, std::string*) {
        calls.push_back(on ? "session on" : "session off");
        return true;
    };
    // "error" is the login outcome to be simulated later, not a failure of the command, so the
    // hook returns true and the script goes on.
    hooks.setFacebookLoginOutcome = [&](const std::string& o, std::string*) {
        calls.push_back("fb " + o);
        return true;
    };
    // Returning false refuses the command, and the text left in why becomes the "found:" part of
    // the report.
    hooks.setGoogleLoginOutcome = [&](const std::string& o, std::string* why) {
        *why = "no account";
        calls.push_back("google " + o);
        return false;
    };
    // The first three commands succeed and the last is refused, so all four calls are recorded
    // although the script ends with 1.
    EXPECT_EQ(Run("fb-session on\nfb-session off\nfb-login error\ngoogle-login ok\n"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"session on", "session off", "fb error", "google ok"}));
    EXPECT_NE(err.str().find("found:    no account"), std::string::npos) << err.str();
}

}  // namespace
