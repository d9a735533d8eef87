/*
 * Checks a star bar that turns a pointer position into a rating from 0 to 5 in half steps and
 * shows it as the fill of a mask image. A drag moves the fill alone; the release stores the
 * rating, reports it and starts a routine that eases the fill towards rating / 5. RatingScene
 * builds the bar and treats a running engine routine as a snap in progress. Several tests set the
 * length of a frame themselves, since the size of each easing step depends on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WidgetScene.h"
#include "app/widgets/RatingBar.h"
#include "tests/support/CapturedLog.h"

namespace {

constexpr float barX = 40;
constexpr float barWidth = 250;
constexpr float barY = 200;

// The mask and the player are added before the RatingBar, which needs them when it comes alive.
// With withMask false the mask pointer stays null and Fill must not be called.
struct RatingScene : WidgetScene {
    SceneObject* bar = nullptr;
    RatingBar* rating = nullptr;
    Image* mask = nullptr;
    std::vector<float> reported;

    RatingScene(float startValue = 0, float laidOutFill = 0, bool withMask = true) {
        scene.Load([&](Scene&) {
            bar = &Box("Stars", {barX, barY, barWidth, 50});
            if (withMask) {
                mask = Box("Mask", {0, 0, barWidth, 50}, bar).GetComponent<Image>();
                mask->SetFilled(true);
                mask->SetFillAmount(laidOutFill);
                // The mask covers the whole bar, so it is taken out of raycasts to let the pointer
                // hit the bar beneath.
                mask->SetRaycastTarget(false);
            }
            bar->AddComponent<AnimationPlayer>();
            rating = &bar->AddComponent<RatingBar>();
            rating->value = startValue;
            rating->valueChangedEvent.AddListener([this](float v) { reported.push_back(v); });
        });
    }
    // Not clamped, so fractions below 0 or above 1 give points beside the bar. At(0.5) is (165,
    // 225).
    static Vec2 At(float fraction) { return {barX + fraction * barWidth, barY + 25}; }
    float Fill() const { return mask->FillAmount(); }
    // Counts all routines of the engine, which works only as long as the bar is the only thing in
    // the scene that starts any.
    bool Snapping() { return engine.Routines().Count() != 0; }
};

TEST(RatingBar, ReleaseTakesTheRatingToTheNearestHalfStar) {
    struct Case {
        const char* what;
        float fraction;
        float rating;
    };
    // The position times 5 is rounded to half stars, with ties going to an even number of halves.
    // At 25 % that is 1.25 stars or 2.5 halves, which become 2 halves, so 1 star; at 35 %, 3.5
    // halves become 4, so 2 stars.
    const Case cases[] = {
        {"5 %: 0.25 goes to 0", 0.05f, 0},     {"15 %: 0.75 goes to 1", 0.15f, 1},
        {"35 %: 1.75 goes to 2", 0.35f, 2},    {"25 %: 1.25 goes to 1", 0.25f, 1},
        {"62 %: 3.1 goes to 3", 0.62f, 3},     {"left of the bar", -0.2f, 0},
        {"right of the bar", 1.3f, 5},
    };
    for (const Case& c : cases) {
        RatingScene s(0, 0.5f);
        s.Press(s.At(0.5f));
        s.Release(s.At(c.fraction));
        EXPECT_EQ(s.rating->Value(), c.rating) << c.what;
        EXPECT_EQ(s.reported, (std::vector<float>{c.rating})) << c.what;
        s.Frames(120);
        EXPECT_NEAR(s.Fill(), c.rating / 5, 0.001) << c.what;
        EXPECT_FALSE(s.Snapping()) << c.what;
    }
}

TEST(RatingBar, SnapCoversFifteenTimesTheFrameTimeOfTheRemainingDistance) {
    RatingScene s;
    s.Press(s.At(0.5f));
    // Released at 35 %: 2 stars, target fill 0.4. The release frame lasts 1/60 s and
    // takes two steps of a quarter: one at once, one at the end of the frame.
    s.engine.QueuePointerUp(s.At(0.35f));
    s.engine.RunFrame(1.0 / 60);
    struct Step {
        double frameSeconds;
        float fill;
    };
    // 0.1 -> 0.175 in the release frame; then a half, 15 %, and a whole frame's worth.
    EXPECT_NEAR(s.Fill(), 0.175f, 1e-6);
    // Each step covers 15 times the frame time of what is left, at most all of it. 1/30 s takes
    // half: 0.175 + 0.225 * 0.5 = 0.2875. 0.01 s takes 15 %: 0.2875 + 0.1125 * 0.15 = 0.304375.
    // 0.1 s would take 150 %, so it is capped and lands on 0.4.
    const Step steps[] = {{1.0 / 30, 0.2875f}, {0.01, 0.304375f}, {0.1, 0.4f}};
    for (const Step& step : steps) {
        s.engine.RunFrame(step.frameSeconds);
        EXPECT_NEAR(s.Fill(), step.fill, 1e-6) << "after a frame of " << step.frameSeconds << " s";
    }
    EXPECT_TRUE(s.Snapping()) << "it ends at the step that finds the fill on target";
    s.engine.RunFrame(1.0 / 60);
    EXPECT_FALSE(s.Snapping());
}

TEST(RatingBar, SnapEndsWithinAToleranceWithoutLandingExactly) {
    RatingScene s;
    s.Frames(1);
    s.Tap(s.At(0.35f));
    int frames = 0;
    // The limit makes a snap that never ends fail the test instead of hanging it. At a quarter per
    // step, a distance of 0.4 falls below 0.001 after about 21 steps.
    while (s.Snapping() && frames < 200) {
        s.engine.RunFrame(1.0 / 60);
        ++frames;
    }
    EXPECT_FALSE(s.Snapping());
    EXPECT_LE(std::fabs(s.Fill() - 0.4f), 0.001f);
    // Steps that each take a share of the rest never quite arrive, so the routine stops near the
    // target. Code must not compare the settled fill for equality.
    EXPECT_NE(s.Fill(), 0.4f);
    const float settled = s.Fill();
    s.Frames(10);
    EXPECT_EQ(s.Fill(), settled) << "an idle bar leaves its fill alone";
}

// The fill follows the pointer, clamped to 0..1, while the rating and its event wait for the
// release.
TEST(RatingBar, DragMovesTheFillFreelyAndReleaseSnaps) {
    RatingScene s(0, 0);
    s.Press(s.At(0.1f));
    s.Move(s.At(0.33f));
    EXPECT_NEAR(s.Fill(), 0.33f, 1e-5) << "no half-star steps while dragging";
    s.Move(s.At(1.4f));
    EXPECT_EQ(s.Fill(), 1) << "clamped during the drag";
    EXPECT_EQ(s.rating->Value(), 0);
    EXPECT_TRUE(s.reported.empty());
    s.Move(s.At(-0.5f));
    EXPECT_EQ(s.Fill(), 0);
    s.Move(s.At(1.2f));
    s.Release(s.At(1.2f));
    EXPECT_EQ(s.rating->Value(), 5);
    EXPECT_EQ(s.reported, (std::vector<float>{5}));
}

// The event marks a release by the user, not a change: a rating of 2 released at 2 is reported
// again.
TEST(RatingBar, ReleaseOnTheCurrentRatingStillReports) {
    RatingScene s(2, 0.4f);
    s.Frames(2);
    EXPECT_FALSE(s.Snapping()) << "the fill was already on target";
    s.Tap(s.At(0.4f));
    EXPECT_EQ(s.reported, (std::vector<float>{2}));
    EXPECT_FALSE(s.Snapping()) << "the snap ended at its first step";
    EXPECT_EQ(s.Fill(), 0.4f);
}

// SetValue rounds as a release does, ties included, so 1.25 is stored as 1 and 1.3 as 1.5. It
// moves the fill by a snap but raises no event.
TEST(RatingBar, WritingValueTakesTheNearestHalfAndRestartsTheSnapSilently) {
    struct Case {
        float written, stored;
    };
    const Case cases[] = {{1.2f, 1}, {1.3f, 1.5f}, {1.25f, 1}, {1.75f, 2}, {0.25f, 0}, {0.75f, 1}, {3.3f, 3.5f}};
    RatingScene s(4, 0);
    s.Frames(1);  // the start snap towards 4 stars is under way
    // All cases share one scene, so each write starts from the fill the previous one settled at.
    for (const Case& c : cases) {
        s.rating->SetValue(c.written);
        EXPECT_EQ(s.rating->Value(), c.stored) << c.written;
        s.Frames(90);
        EXPECT_NEAR(s.Fill(), c.stored / 5, 0.001) << c.written;
    }
    EXPECT_TRUE(s.reported.empty());
}

// A start rating of 3 snaps to 0.6, and 15 * 1/15 s covers the whole distance in one frame. A
// start rating of 0 starts no snap, so the bar keeps a fill of 0.7 although its value is 0.
TEST(RatingBar, StartRatingSnapsButZeroKeepsTheLaidOutFill) {
    RatingScene rated(3, 0.1f);
    rated.engine.RunFrame(1.0 / 15);
    EXPECT_NEAR(rated.Fill(), 0.6f, 1e-6) << "a frame of 1/15 s lands at once";

    RatingScene unrated(0, 0.7f);
    unrated.Frames(30);
    EXPECT_EQ(unrated.Fill(), 0.7f);
    EXPECT_FALSE(unrated.Snapping());
}

TEST(RatingBar, PressLetsARunningSnapGoOn) {
    RatingScene s;
    s.Frames(1);
    s.Tap(s.At(0.9f));
    const float before = s.Fill();
    s.Press(s.At(0.5f));
    // The press clears isAnimated, yet the routine started by the tap keeps running and the fill
    // keeps rising.
    EXPECT_FALSE(s.rating->isAnimated);
    EXPECT_GT(s.Fill(), before);
    EXPECT_TRUE(s.Snapping());
}

TEST(RatingBar, AReleaseDuringASnapLeavesOneSnapMovingAtTheSameSpeed) {
    RatingScene s;
    s.Frames(1);
    s.Tap(s.At(0.9f));
    s.Frames(2);
    ASSERT_TRUE(s.Snapping());
    // A second release while the first snap runs: 1 star, target fill 0.2.
    s.Tap(s.At(0.2f));
    EXPECT_EQ(s.engine.Routines().Count(), 1u);
    const float before = s.Fill();
    s.engine.RunFrame(1.0 / 60);
    EXPECT_NEAR(s.Fill(), before + (0.2f - before) * 0.25f, 1e-6) << "one step of a quarter per frame, not two";
    EXPECT_EQ(s.engine.Routines().Count(), 1u);
    s.Frames(120);
    EXPECT_NEAR(s.Fill(), 0.2f, 0.001);
    EXPECT_FALSE(s.Snapping());
}

// Without its mask the bar logs an error that names both the part and the object, then ignores
// press, drag and release. The captured log is created first so that it catches errors from the
// setup.
TEST(RatingBar, MissingMaskIsReportedAndTheBarStaysInert) {
    CapturedLog captured;
    RatingScene s(3, 0, false);
    EXPECT_TRUE(captured.Contains(LogLevel::error, "\"Mask\""));
    EXPECT_TRUE(captured.Contains(LogLevel::error, "Stars"));
    s.Press(s.At(0.2f));
    s.Move(s.At(0.6f));
    s.Release(s.At(0.6f));
    s.Frames(3);
    EXPECT_TRUE(s.reported.empty());
}

}  // namespace
