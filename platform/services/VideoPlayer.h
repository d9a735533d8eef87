#pragma once
// A video player as the app sees it: play a video given its address, pause, stop.
// What it can play is the player's concern; it reports nothing back.

#include <string>

enum class VideoPlayerState { stopped, playing, paused };

const char* VideoPlayerStateName(VideoPlayerState state);

class IVideoPlayer {
public:
    virtual ~IVideoPlayer() = default;
    virtual void Play(const std::string& address) = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual VideoPlayerState State() const = 0;
    // The address last asked to play; empty after Stop.
    virtual const std::string& Address() const = 0;
};
