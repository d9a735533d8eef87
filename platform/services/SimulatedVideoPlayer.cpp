#include "platform/services/SimulatedVideoPlayer.h"

#include "platform/system/Log.h"
#include "platform/system/Trace.h"

#include <nlohmann/json.hpp>

void SimulatedVideoPlayer::Record(const char* call, const std::string* playAddress) {
    nlohmann::json fields = {{"service", "video"}, {"call", call}};
    if (playAddress) fields["address"] = *playAddress;
    // The call list and the log are kept even without a trace.
    if (trace) trace->Record("service_call", fields);
    calls.push_back(playAddress ? std::string(call) + " " + *playAddress : std::string(call));
    LogInfo(std::string("Video player: ") + calls.back());
}

void SimulatedVideoPlayer::Play(const std::string& newAddress) {
    address = newAddress;
    state = VideoPlayerState::playing;
    Record("play", &newAddress);
}

void SimulatedVideoPlayer::Pause() {
    // Pausing a stopped player leaves it stopped, but the call is still recorded.
    if (state == VideoPlayerState::playing) state = VideoPlayerState::paused;
    Record("pause", nullptr);
}

void SimulatedVideoPlayer::Stop() {
    state = VideoPlayerState::stopped;
    address.clear();
    Record("stop", nullptr);
}

void SimulatedVideoPlayer::Resume() {
    if (state == VideoPlayerState::paused) state = VideoPlayerState::playing;
    Record("resume", nullptr);
}
