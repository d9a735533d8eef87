#pragma once
// Wakes the window's loop from another thread (the video player's): the first call since
// the loop last looked pushes one SDL event, so a burst of news costs one wake-up; the
// loop's pump takes the news and runs a frame for it.

#include <atomic>
#include <functional>
#include <memory>

class WindowWake {
public:
    // For the other thread: safe to call from any thread, at any rate.
    std::function<void()> Callback() const;
    // For the loop's pump: whether a wake-up came since the last call.
    bool Take() const { return woke->exchange(false); }

private:
    std::shared_ptr<std::atomic<bool>> woke = std::make_shared<std::atomic<bool>>(false);
};
