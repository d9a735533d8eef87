/*
 * Queues jobs for one lazily started thread and collects the closures they return until the frame
 * thread delivers them. One mutex guards the queues and the running count; jobs and closures run
 * outside it.
 */
#include "platform/services/oauth/OAuthWorker.h"

OAuthWorker::~OAuthWorker()
{
    {
        std::lock_guard lock(mutex);
        // Set under the lock so the worker cannot miss the wake-up between testing its condition
        // and sleeping. Jobs still queued are dropped.
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void OAuthWorker::Post(Job job)
{
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        if (!thread.joinable()) {
            thread = std::thread([this] { Run(); });
        }
    }
    wake.notify_all();
}

void OAuthWorker::Run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) {
            return;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        ++running;
        lock.unlock();
        std::function<void()> end = job(stopping);
        lock.lock();
        --running;
        if (end) {
            done.push_back(std::move(end));
        }
    }
}

void OAuthWorker::DeliverCompletions()
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex);
        ready.swap(done);
    }
    for (auto& end : ready) {
        end();
    }
}

bool OAuthWorker::Busy() const
{
    std::lock_guard lock(mutex);
    return running > 0 || !jobs.empty() || !done.empty();
}
