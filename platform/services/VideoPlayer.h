#pragma once
// A video player as the app sees it: play a video given its address, pause, stop. A real
// player also reports where it is (position, length, a picture to show, waiting for data,
// a failure); the simulated one keeps only the state.

#include <functional>
#include <memory>
#include <string>

struct VideoFrame;

enum class VideoPlayerState { stopped, playing, paused, error };

const char* VideoPlayerStateName(VideoPlayerState state);

// Why a video could not be played; the container shows the matching message.
enum class VideoFailure { none, unplayable, tooLarge, youtubeUnavailable, youtubeFailed, playerMissing };

class IVideoPlayer {
public:
    virtual ~IVideoPlayer() = default;
    virtual void Play(const std::string& address) = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual VideoPlayerState State() const = 0;
    // The address last asked to play; empty after Stop.
    virtual const std::string& Address() const = 0;

    // Goes on from a pause.
    virtual void Resume() {}
    virtual void Seek(double /*seconds*/) {}
    // Seconds into the video and its length; 0 while unknown.
    virtual double Position() const { return 0; }
    virtual double Duration() const { return 0; }
    // Opening the video or waiting for data: the container shows its spinner.
    virtual bool Loading() const { return false; }
    virtual VideoFailure Failure() const { return VideoFailure::none; }
    // The newest picture, or none (the simulated player has none).
    virtual const VideoFrame* Frame() const { return nullptr; }
    // Frame thread, every frame: takes what the player reported and draws a new picture.
    // True when something visible changed.
    virtual bool Refresh() { return false; }
    // Frame thread: the pixels the picture was last shown in, for a player that can draw
    // its pictures at that size.
    virtual void SetShownSize(int /*width*/, int /*height*/) {}
    // Called from any thread when the player has something for Refresh.
    virtual void SetWake(std::function<void()> /*wake*/) {}
};
