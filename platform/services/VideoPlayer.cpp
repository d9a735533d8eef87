#include "platform/services/VideoPlayer.h"

const char* VideoPlayerStateName(VideoPlayerState state) {
    switch (state) {
    case VideoPlayerState::stopped: return "stopped";
    case VideoPlayerState::playing: return "playing";
    case VideoPlayerState::paused: return "paused";
    case VideoPlayerState::error: return "error";
    }
    return "?";
}
