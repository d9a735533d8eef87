#pragma once
// Wakes the window loop when a GLib main context has work, so D-Bus requests are served
// while the loop sleeps in SDL's event wait, and nothing runs while the bus is quiet.
// The frame thread hands over the context's file descriptors and timeout after each
// pump (Rearm); a thread of its own polls them and calls `wake` once when one is ready
// or the timeout ends. The context's sources are only ever run on the frame thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>
#include <poll.h>

class MainContextWatcher {
public:
    // `wake` is called from the watcher's thread.
    MainContextWatcher(GMainContext* context, std::function<void()> wake);
    ~MainContextWatcher();
    MainContextWatcher(const MainContextWatcher&) = delete;
    MainContextWatcher& operator=(const MainContextWatcher&) = delete;

    bool Running() const { return thread.joinable(); }
    // Whether the watcher found work since the last call (it then called `wake`).
    bool TakeSignal() { return signaled.exchange(false, std::memory_order_acq_rel); }
    // Frame thread, after pumping the context: watch what it waits on now.
    void Rearm();

private:
    void Run();
    void Interrupt();

    GMainContext* context;
    std::function<void()> wake;
    std::vector<GPollFD> queried;
    std::mutex mutex;
    std::condition_variable armed;
    std::vector<pollfd> watched;  // guarded by mutex
    int timeoutMs = -1;           // guarded by mutex
    bool pending = false;         // a new set waits for the thread; guarded by mutex
    bool stopping = false;        // guarded by mutex
    int interruptPipe[2] = {-1, -1};
    std::atomic<bool> signaled{false};
    std::thread thread;
};
