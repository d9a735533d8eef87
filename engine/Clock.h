#pragma once
// The frame clock. Scaled time follows the time scale (0 holds game time); unscaled
// time is the wall time the frames were given.

#include <cstdint>

class Clock {
public:
    double Time() const { return time; }
    double UnscaledTime() const { return unscaledTime; }
    double DeltaTime() const { return deltaTime; }
    double UnscaledDeltaTime() const { return unscaledDeltaTime; }
    double TimeScale() const { return timeScale; }
    void SetTimeScale(double value) { timeScale = value < 0 ? 0 : value; }
    std::uint64_t FrameCount() const { return frameCount; }

    void Tick(double unscaledDelta) {
        if (unscaledDelta < 0) unscaledDelta = 0;
        unscaledDeltaTime = unscaledDelta;
        deltaTime = unscaledDelta * timeScale;
        unscaledTime += unscaledDelta;
        time += deltaTime;
    }
    void EndFrame() { ++frameCount; }

private:
    double time = 0;
    double unscaledTime = 0;
    double deltaTime = 0;
    double unscaledDeltaTime = 0;
    double timeScale = 1;
    std::uint64_t frameCount = 0;
};
