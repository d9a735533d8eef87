#pragma once

// Runs a provider's blocking calls (a browser sign-in, a refresh, a revocation) one
// after another on a thread of its own and hands their ends back to the frame thread
// at DeliverCompletions. Stopping ends a sign-in that still waits for the browser.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class OAuthWorker {
public:
    using Job = std::function<std::function<void()>(const std::atomic<bool>& stop)>;

    OAuthWorker() = default;
    ~OAuthWorker();
    OAuthWorker(const OAuthWorker&) = delete;
    OAuthWorker& operator=(const OAuthWorker&) = delete;

    // The job runs on the worker; what it returns runs on the frame thread.
    void Post(Job job);
    void DeliverCompletions();
    // A job queued or running, or an end waiting for delivery.
    bool Busy() const;

private:
    void Run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::vector<std::function<void()>> done;
    int running = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
