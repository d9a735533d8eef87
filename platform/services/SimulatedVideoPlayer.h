#pragma once
// The desktop's video player: it plays nothing, it records what it was asked (trace
// "service_call", service "video") and keeps the state a real player would have.

#include <string>
#include <vector>

#include "platform/services/VideoPlayer.h"

class ITrace;

class SimulatedVideoPlayer final : public IVideoPlayer {
public:
    // trace may be null.
    explicit SimulatedVideoPlayer(ITrace* trace = nullptr) : trace(trace) {}

    void Play(const std::string& address) override;
    void Pause() override;
    void Stop() override;
    void Resume() override;
    VideoPlayerState State() const override { return state; }
    const std::string& Address() const override { return address; }

    // Every call in order: "play <address>", "pause", "resume", "stop".
    const std::vector<std::string>& Calls() const { return calls; }

private:
    void Record(const char* call, const std::string* playAddress);

    ITrace* trace;
    VideoPlayerState state = VideoPlayerState::stopped;
    std::string address;
    std::vector<std::string> calls;
};
