/*
 * Checks when coroutines started on a component run, wait, resume and end, and in which order an
 * Event calls its listeners. Host's routines log to steps around their waits, so a test can tell
 * how far one has come. StartRoutine runs a routine up to its first wait, and later progress comes
 * from RunFrame or Advance. Routines().Count() shows whether a finished, failed or ownerless
 * routine is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Diagnostics.h"
#include "engine/Engine.h"
#include "engine/Event.h"

namespace {

class Host : public Component {
public:
    std::vector<std::string> steps;

    Routine Timed(double seconds) {
        steps.push_back("begin");
        co_await WaitSeconds{seconds};
        steps.push_back("after");
    }
    Routine EveryEndOfFrame(int count) {
        for (int i = 0; i < count; ++i) {
            steps.push_back("step" + std::to_string(i));
            co_await WaitEndOfFrame{};
        }
    }
    // The future is taken by value, so the coroutine keeps its own copy across the wait; a
    // reference to the caller's temporary would dangle.
    Routine AwaitReply(Promise<std::string>::Future future) {
        std::string value = co_await future;
        steps.push_back("got " + value);
    }
    Routine Throws() {
        // Waiting first makes the exception arise when a frame resumes the routine, not inside
        // StartRoutine.
        co_await WaitNextFrame{};
        throw std::runtime_error("boom");
    }
};

struct RoutineFixture : ::testing::Test {
    Engine engine;
    Host& host = engine.GetScene().CreateObject("Host").AddComponent<Host>();
};

TEST_F(RoutineFixture, RunsAtOnceUpToTheFirstWaitThenWaitsScaledTime) {
    host.StartRoutine(host.Timed(2));
    EXPECT_EQ(host.steps, std::vector<std::string>{"begin"});
    engine.Advance(1.9);
    EXPECT_EQ(host.steps.size(), 1u);
    // 1.9 + 0.2 = 2.1 seconds, just past the 2-second wait.
    engine.Advance(0.2);
    EXPECT_EQ(host.steps.back(), "after");
}

TEST_F(RoutineFixture, TimeScaleZeroHoldsTimedWaits) {
    host.StartRoutine(host.Timed(1));
    engine.Time().SetTimeScale(0);
    engine.Advance(5);
    EXPECT_EQ(host.steps.size(), 1u);
    engine.Time().SetTimeScale(1);
    // The 5 seconds at scale zero counted for nothing, so the full second is still to be waited.
    engine.Advance(1.05);
    EXPECT_EQ(host.steps.back(), "after");
}

TEST_F(RoutineFixture, EndOfFrameWaitsResumeOncePerFrame) {
    // step0 is logged at the start, step1 and step2 at the ends of the first two frames. The third
    // frame only resumes the loop so that it can finish.
    host.StartRoutine(host.EveryEndOfFrame(3));
    EXPECT_EQ(host.steps.size(), 1u);
    engine.RunFrame(0.016);
    EXPECT_EQ(host.steps.size(), 2u);
    engine.RunFrame(0.016);
    EXPECT_EQ(host.steps.size(), 3u);
    engine.RunFrame(0.016);
    EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(RoutineFixture, NextFrameWaitResumesInTheNextFrameWhereverItStarted) {
    host.StartRoutine(host.Throws());  // waits for the next frame, then throws
    // Swallows the report of the exception that this test provokes.
    SetEngineMessageSink([](EngineMessageLevel, const std::string&) {});
    engine.RunFrame(0.016);
    EXPECT_EQ(engine.Routines().Count(), 0u) << "started between frames: resumes in the first frame after";
    engine.RunFrame(0.016);
    SetEngineMessageSink(nullptr);
}

TEST_F(RoutineFixture, StoppedRoutineNeverResumes) {
    RoutineHandle h = host.StartRoutine(host.Timed(1));
    EXPECT_TRUE(engine.Routines().IsRunning(h));
    host.StopRoutine(h);
    engine.Advance(2);
    EXPECT_EQ(host.steps, std::vector<std::string>{"begin"});
}

TEST_F(RoutineFixture, RemovingTheOwnerStopsItsRoutines) {
    host.StartRoutine(host.Timed(1));
    // Destroy takes effect at the end of a frame, so the count is checked after time has advanced.
    engine.GetScene().Destroy(host.Object());
    engine.Advance(2);
    EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(RoutineFixture, FutureResumesAfterItIsSet) {
    Promise<std::string> promise;
    host.StartRoutine(host.AwaitReply(promise.GetFuture()));
    engine.RunFrame(0.016);
    EXPECT_TRUE(host.steps.empty());
    // Set happens between frames; the waiting routine is checked after the next one.
    promise.Set("reply");
    engine.RunFrame(0.016);
    EXPECT_EQ(host.steps, std::vector<std::string>{"got reply"});
}

TEST_F(RoutineFixture, AThrowingRoutineEndsWithoutTakingTheFrameDown) {
    std::vector<std::string> messages;
    SetEngineMessageSink([&](EngineMessageLevel, const std::string& m) { messages.push_back(m); });
    host.StartRoutine(host.Throws());
    engine.RunFrame(0.016);
    engine.RunFrame(0.016);
    // The sink refers to the local messages vector and must be removed before that goes out of
    // scope.
    SetEngineMessageSink(nullptr);
    EXPECT_EQ(engine.Routines().Count(), 0u);
    // One report for two frames: the failed routine is not resumed again.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("boom"), std::string::npos);
}

TEST(EventTest, SceneListenersFirstAndRemoveAllKeepsThem) {
    Event<int> event;
    std::vector<std::string> calls;
    // The code listener is added first but called second, so the scene listener's place does not
    // come from the order of adding.
    event.AddListener([&](int v) { calls.push_back("code" + std::to_string(v)); });
    event.AddSceneListener([&](int v) { calls.push_back("scene" + std::to_string(v)); });
    event.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"scene1", "code1"}));
    event.RemoveAllListeners();
    calls.clear();
    event.Invoke(2);
    EXPECT_EQ(calls, std::vector<std::string>{"scene2"});
}

}  // namespace
