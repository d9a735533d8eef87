// The controls over a lesson video, driven by a player whose reports the test sets.

#include <gtest/gtest.h>

#include "app/core/UIManager.h"
#include "app/scene/VideoControls.h"
#include "app/widgets/Seekbar.h"
#include "engine/KeyboardFocus.h"
#include "engine/Semantics.h"
#include "engine/ui/VideoFrame.h"
#include "engine/ui/VideoImage.h"
#include "tests/app/scene/AppSceneFixture.h"

namespace {

// Stands in for the real player. The commands change its state and are written to calls, while
// position, duration, loading, failure and the picture are set by the test. Changed values are
// reported through Refresh, which VideoControlsTest::Report triggers.
struct ScriptedPlayer final : IVideoPlayer {
    void Play(const std::string& a) override {
        address = a;
        state = VideoPlayerState::playing;
        calls.push_back("play");
    }
    void Pause() override {
        // Only a playing video becomes paused, but the call is logged either way. A pause before
        // anything was opened thus appears in calls and leaves the player stopped.
        if (state == VideoPlayerState::playing) state = VideoPlayerState::paused;
        calls.push_back("pause");
    }
    void Resume() override {
        // Mirrors Pause: a stopped or failed player isn't set playing by Resume.
        if (state == VideoPlayerState::paused) state = VideoPlayerState::playing;
        calls.push_back("resume");
    }
    void Stop() override {
        state = VideoPlayerState::stopped;
        address.clear();
        calls.push_back("stop");
    }
    // As the real one does, the place shown is the sought one from the call on.
    void Seek(double seconds) override {
        // The log holds whole seconds, so a place worked out from pixels, such as 24.98, still
        // reads "seek 25". The position keeps the exact value.
        calls.push_back("seek " + std::to_string(static_cast<int>(std::lround(seconds))));
        position = seconds;
    }
    VideoPlayerState State() const override { return state; }
    const std::string& Address() const override { return address; }
    double Position() const override { return position; }
    double Duration() const override { return duration; }
    bool Loading() const override { return loading; }
    VideoFailure Failure() const override { return failure; }
    // Null until the test sets hasFrame, which is how the time before the first picture is played
    // out.
    const VideoFrame* Frame() const override { return hasFrame ? &frame : nullptr; }
    // Reports a change once and clears the flag in the same step, so each change the test
    // announces is seen by a single caller.
    bool Refresh() override { return std::exchange(changed, false); }

    VideoPlayerState state = VideoPlayerState::stopped;
    std::string address;
    double position = 0, duration = 0;
    bool loading = false, hasFrame = false, changed = false;
    VideoFailure failure = VideoFailure::none;
    VideoFrame frame;
    // Every command in order, including those that had no effect on the state.
    std::vector<std::string> calls;
};

class VideoControlsTest : public AppSceneFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, because the loader to be hidden belongs to the scene it
        // prepares. The frame after it lets the change take effect before a test starts.
        AppSceneFixture::SetUp();
        // The sign-in's start-up loader and its input blocker are not what these tests are about.
        UIManager::Instance().DisableLoader();
        engine.RunFrame(frame);
    }
    // Hands over a plain pointer. The fixture keeps ownership of the player.
    void Configure(AppServices& s) override { s.video = &player; }
    // Changing the player's fields alone tells the controls nothing. The flag marks them as new,
    // and the frame lets the controls pick them up.
    void Report() {
        player.changed = true;
        engine.RunFrame(frame);
    }
    Seekbar& Bar() { return *Named("VideoSeekbar").GetComponent<Seekbar>(); }
    ScriptedPlayer player;
};

TEST_F(VideoControlsTest, TheCoverShowsUntilTheFirstPictureThenTheTimesAndTheBarFollowThePlayer) {
    player.frame.Resize(64, 36);
    UIManager::Instance().OpenYoutubeVideo("http://127.0.0.1:9/media/lesson/1.webm");
    // Loading with neither a picture nor a length is the state just after opening: the cover
    // shows, and with a duration of 0 there is nothing for the seek bar to measure.
    player.loading = true;
    Report();
    EXPECT_TRUE(Shown("VideoLoadingScreen"));
    EXPECT_FALSE(Shown("VideoControlsBar")) << "no length known yet";

    player.loading = false;
    player.hasFrame = true;
    player.duration = 600;
    // The fraction is there on purpose. The clock drops it, 150.6 giving 2:30, while the bar keeps
    // it: 150.6 / 600 = 0.251.
    player.position = 150.6;
    Report();
    EXPECT_FALSE(Shown("VideoLoadingScreen"));
    // Compares addresses: the image shows the player's own frame and no copy of it.
    EXPECT_EQ(Named("VideoPicture").GetComponent<VideoImage>()->Frame(), &player.frame);
    EXPECT_TRUE(Shown("VideoControlsBar"));
    EXPECT_EQ(TextOf("VideoElapsed"), "2:30");
    EXPECT_EQ(TextOf("VideoTotal"), "10:00");
    EXPECT_FLOAT_EQ(Bar().Value(), 150.6f);
    EXPECT_NEAR(Bar().relativeValue, 0.251, 0.001);
    EXPECT_FALSE(Shown("VideoPlayingIcon")) << "a playing picture is left clear";
    EXPECT_TRUE(Named("VideoAddress").GetComponent<Text>()->GetText().empty());

    // Waiting for data over a picture: the spinner only, not the black cover.
    player.loading = true;
    Report();
    EXPECT_TRUE(Shown("VideoLoadingSpinner"));
    // Only the Image component is off, so the black fill goes while the spinner can still be
    // shown.
    EXPECT_FALSE(Named("VideoLoadingScreen").GetComponent<Image>()->IsEnabled());
}

TEST_F(VideoControlsTest, ATapOnThePicturePausesAndGoesOnAndTheSeekBarSeeksWhereItIsLetGo) {
    UIManager::Instance().OpenYoutubeVideo("http://127.0.0.1:9/media/lesson/1.webm");
    player.hasFrame = true;
    player.duration = 100;
    Report();
    Tap("VideoSurface");
    EXPECT_EQ(player.state, VideoPlayerState::paused);
    EXPECT_TRUE(Shown("VideoPlayingIcon"));
    EXPECT_EQ(Named("VideoSurface").GetComponent<Semantics>()->Label(), VideoTexts::play);
    Tap("VideoSurface");
    EXPECT_EQ(player.state, VideoPlayerState::playing);
    EXPECT_EQ(Named("VideoSurface").GetComponent<Semantics>()->Label(), VideoTexts::pause);

    // Right to left: a quarter of the way from the right end is a quarter of the video.
    Rect track = Named("VideoSeekbar").GetComponent<Seekbar>()->background->Rect().WorldRect();
    // The tap lands at 75% from the left edge, which is 25% from the right. Of 100 seconds that
    // makes 25.
    TapAt({track.x + track.width * 0.75f, track.y + track.height / 2});
    // The first pause and play come from opening the video, the second pause and the resume from
    // the two taps. Comparing the whole list also shows that the tap on the bar caused one seek
    // only.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"pause", "play", "pause", "resume", "seek 25"}));
    EXPECT_EQ(Named("VideoSeekbar").GetComponent<Semantics>()->role, SemanticRole::slider);
}

TEST_F(VideoControlsTest, TheArrowsOnTheFocusedSeekBarStepTheWayTheKnobGoesAndAScreenReaderSetsThePlace) {
    UIManager::Instance().OpenYoutubeVideo("http://127.0.0.1:9/media/lesson/1.webm");
    player.hasFrame = true;
    player.duration = 100;
    Report();
    SceneObject& bar = Named("VideoSeekbar");
    const Semantics& semantics = *bar.GetComponent<Semantics>();
    // The slider's lowest value, its highest, taken from the duration, and the step of one arrow
    // press.
    EXPECT_EQ(semantics.range, (SemanticRange{0, 100, VideoControls::seekStep}));
    // Right to left the video starts at the right end: the left arrow goes on, as the knob does.
    struct Case {
        const char* name;
        double from;
        std::vector<NavigationKey> keys;  // in one frame
        std::vector<std::string> calls;
    };
    // A step is 5 seconds. Two presses in one frame must add up, 50 to 55 to 60, so the second has
    // to start from the place the first one sought. At the ends the target is clamped: 3 - 5 gives
    // 0, and 98 + 5 gives 100.
    const std::vector<Case> cases = {
        {"left goes on", 50, {NavigationKey::left}, {"seek 55"}},
        {"right goes back", 50, {NavigationKey::right}, {"seek 45"}},
        {"two presses in one frame, two steps", 50, {NavigationKey::left, NavigationKey::left}, {"seek 55", "seek 60"}},
        {"not before the start", 3, {NavigationKey::right}, {"seek 0"}},
        {"not past the end", 98, {NavigationKey::left}, {"seek 100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.Keyboard().SetFocused(&bar);
        player.position = c.from;
        Report();
        // Cleared after Report, so the list compared below holds only what the keys caused.
        player.calls.clear();
        for (NavigationKey key : c.keys) engine.QueueKey(key);
        engine.RunFrame(frame);
        EXPECT_EQ(player.calls, c.calls);
        EXPECT_EQ(engine.Keyboard().Focused(), &bar) << "the arrows leave the focus on the bar";
        EXPECT_FLOAT_EQ(Bar().Value(), static_cast<float>(player.position)) << "the knob shows the new place";
    }

    // A screen reader sets the place itself, within the video.
    player.calls.clear();
    engine.QueueSetValue(bar, 30);
    // Lies past the end on purpose: the request is still carried out, but clamped to the duration
    // of 100. Both requests are handled in one frame, in the order they were queued.
    engine.QueueSetValue(bar, 1000);
    engine.RunFrame(frame);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"seek 30", "seek 100"}));

    // Elsewhere the arrows still move the focus and seek nothing.
    player.calls.clear();
    SceneObject& close = Named("VideoCloseButton");
    engine.Keyboard().SetFocused(&close);
    engine.QueueKey(NavigationKey::left);
    // The close button isn't a slider, so a value sent to it must not reach the player.
    engine.QueueSetValue(close, 10);
    engine.RunFrame(frame);
    EXPECT_TRUE(player.calls.empty());
}

TEST_F(VideoControlsTest, EachFailureShowsItsMessageAndClosingClearsIt) {
    const std::vector<std::pair<VideoFailure, const char*>> cases = {
        {VideoFailure::unplayable, VideoTexts::unplayable},
        {VideoFailure::tooLarge, VideoTexts::tooLarge},
        {VideoFailure::youtubeUnavailable, VideoTexts::youtubeUnavailable},
        {VideoFailure::youtubeFailed, VideoTexts::youtubeFailed},
        {VideoFailure::playerMissing, VideoTexts::playerMissing},
    };
    for (const auto& [failure, text] : cases) {
        SCOPED_TRACE(text);
        UIManager::Instance().OpenYoutubeVideo("https://youtu.be/x");
        // Set after opening, because opening calls Play, which would put the state back to
        // playing.
        player.state = VideoPlayerState::error;
        player.failure = failure;
        Report();
        EXPECT_TRUE(Shown("VideoMessage"));
        EXPECT_EQ(TextOf("VideoMessage"), text);
        EXPECT_EQ(Named("VideoMessage").GetComponent<Semantics>()->Label(), text);
        EXPECT_FALSE(Shown("VideoControlsBar"));
        Tap("VideoCloseButton");
        // Stop leaves the failure as it is, so the script resets it by hand before the next case
        // opens a video.
        player.failure = VideoFailure::none;
        EXPECT_FALSE(Shown("VideoContainer"));
        EXPECT_EQ(player.state, VideoPlayerState::stopped);
    }
}

// Seconds are cut, not rounded, so 59.5 stays 0:59, and hours appear from 3600 on: 3725 = 3600 + 2
// * 60 + 5 gives 1:02:05. Negative times and NaN read as zero. 1e300 fits no integer type, so it
// must be capped, at 99:59:59, before any conversion.
TEST(VideoControlsTime, MinutesAndSecondsThenHours) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0:00"}, {5.99, "0:05"}, {59.5, "0:59"}, {60, "1:00"}, {600, "10:00"}, {3599.9, "59:59"},
        {3600, "1:00:00"}, {3725, "1:02:05"}, {-3, "0:00"}, {std::nan(""), "0:00"}, {1e300, "99:59:59"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(VideoControls::FormatTime(seconds), text) << seconds;
}

}  // namespace
