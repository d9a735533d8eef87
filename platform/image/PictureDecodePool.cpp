/*
 * Decodes pictures on worker threads and hands the results back on the thread that calls
 * DeliverCompletions. Decode files the completion under a new id in `pending` and queues the bytes
 * in `jobs`; a worker decodes them with no lock held and puts the result into `finished`;
 * DeliverCompletions matches the two by id and runs the completion. One mutex guards these
 * containers. An id that is no longer in `pending` means cancelled, and both Work and
 * DeliverCompletions then drop the picture.
 */
#include "platform/image/PictureDecodePool.h"

#include "platform/system/Log.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>

DecodedPicture DecodePicture(std::string bytes, const ImageDecodeLimits& limits)
{
    DecodedPicture picture;
    try {
        if (auto texture = DecodeImage(bytes, &picture.error, limits)) {
            // The compressed file stays with the picture, so its pixels can be let go
            // once the drawn copy is made and decoded again if ever needed.
            texture->encoded = std::make_shared<const std::string>(std::move(bytes));
            // Has to come after `encoded` is set: behind this pointer the texture is const.
            picture.texture = std::make_shared<const Texture>(std::move(*texture));
        }
    } catch (const std::exception& error) {
        // Out of memory for the pixels, in practice.
        picture.texture.reset();
        picture.error = std::string("decoding failed: ") + error.what();
    }
    return picture;
}

struct PictureDecodePool::Shared {
    struct Job {
        uint64_t id = 0;
        std::string bytes;
    };
    struct Finished {
        uint64_t id = 0;
        DecodedPicture picture;
    };

    void Cancel(uint64_t id)
    {
        // Declared before the lock, so it is destroyed after the unlock: what the completion
        // captured may have destructors of its own, and one that calls Cancel or Decode would
        // deadlock under the mutex.
        Completion dropped;
        std::lock_guard lock(mutex);
        const auto it = pending.find(id);
        if (it == pending.end())
            return;
        dropped = std::move(it->second);
        pending.erase(it);
        // A job not started yet is not worth decoding.
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](const Job& job) { return job.id == id; }), jobs.end());
    }

    void Work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                jobsChanged.wait(lock, [&] { return stopping || !jobs.empty(); });
                // Checked before the queue is looked at, so jobs still waiting at shutdown are
                // left undecoded.
                if (stopping)
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            DecodedPicture picture = DecodePicture(std::move(job.bytes), limits);
            {
                std::lock_guard lock(mutex);
                // Cancel cannot interrupt a decode under way; it only removes the id, and the
                // result is thrown away here.
                if (pending.count(job.id) == 0)
                    continue; // cancelled meanwhile
                finished.push_back({ job.id, std::move(picture) });
            }
            finishedChanged.notify_all();
        }
    }

    // Written before the workers start and only read afterwards, so Work uses it without the
    // mutex.
    ImageDecodeLimits limits;
    mutable std::mutex mutex;
    std::condition_variable jobsChanged;
    std::condition_variable finishedChanged;
    // Ids count up and are not reused, so a handle kept after delivery finds nothing to cancel.
    uint64_t nextId = 1;
    std::unordered_map<uint64_t, Completion> pending;
    std::deque<Job> jobs;
    std::deque<Finished> finished;
    bool stopping = false;
};

namespace {

class PoolHandle final : public PictureDecodeHandle {
public:
    PoolHandle(std::weak_ptr<PictureDecodePool::Shared> shared, uint64_t id)
        : shared(std::move(shared))
        , id(id)
    {
    }

    void Cancel() override
    {
        if (auto state = shared.lock())
            state->Cancel(id);
    }

private:
    // Weak, so a handle that outlives the pool does not keep its state alive.
    std::weak_ptr<PictureDecodePool::Shared> shared;
    uint64_t id;
};

} // namespace

PictureDecodePool::PictureDecodePool(int threadCount, ImageDecodeLimits limits)
    : shared(std::make_shared<Shared>())
{
    shared->limits = limits;
    // A count of 0 or less still gives one worker, or nothing would ever finish. The raw pointer
    // is enough because the destructor joins the threads before `shared` goes.
    for (int i = 0; i < std::max(1, threadCount); ++i)
        threads.emplace_back([state = shared.get()] { state->Work(); });
}

PictureDecodePool::~PictureDecodePool()
{
    {
        std::lock_guard lock(shared->mutex);
        shared->stopping = true;
    }
    shared->jobsChanged.notify_all();
    for (auto& thread : threads)
        thread.join();
    // Completions are destroyed here, on the frame thread, never run.
    std::unordered_map<uint64_t, Completion> dropped;
    // Locked after `dropped` is declared, so the mutex is free again when the completions are
    // destroyed, as in Cancel.
    std::lock_guard lock(shared->mutex);
    dropped.swap(shared->pending);
    shared->finished.clear();
}

std::shared_ptr<PictureDecodeHandle> PictureDecodePool::Decode(std::string bytes, Completion done)
{
    uint64_t id = 0;
    {
        std::lock_guard lock(shared->mutex);
        id = shared->nextId++;
        // Entry and job go in under one lock: a worker finishing a job without its entry would
        // take it for cancelled.
        shared->pending.emplace(id, std::move(done));
        shared->jobs.push_back({ id, std::move(bytes) });
    }
    shared->jobsChanged.notify_one();
    return std::make_shared<PoolHandle>(shared, id);
}

void PictureDecodePool::DeliverCompletions()
{
    std::deque<Shared::Finished> batch;
    {
        std::lock_guard lock(shared->mutex);
        batch.swap(shared->finished);
    }
    for (auto& item : batch) {
        Completion done;
        {
            std::lock_guard lock(shared->mutex);
            // Looked up anew for each item, since a completion run earlier in this batch may have
            // cancelled this one.
            const auto it = shared->pending.find(item.id);
            if (it == shared->pending.end())
                continue; // cancelled
            done = std::move(it->second);
            shared->pending.erase(it);
        }
        if (!done)
            continue;
        try {
            // Runs with the mutex free and its entry already erased, so it may call Decode, Cancel
            // or Pending.
            done(std::move(item.picture));
        } catch (const std::exception& error) {
            LogError(std::string("Pictures: a decoding completion threw: ") + error.what());
        } catch (...) {
            LogError("Pictures: a decoding completion threw");
        }
    }
}

std::size_t PictureDecodePool::Pending() const
{
    std::lock_guard lock(shared->mutex);
    return shared->pending.size();
}

bool PictureDecodePool::WaitForCompletion(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(shared->mutex);
    // A picture cancelled after it finished stays in `finished` until the next delivery, so a
    // non-empty queue alone does not count as ready.
    return shared->finishedChanged.wait_for(lock, timeout, [&] {
        return std::any_of(shared->finished.begin(), shared->finished.end(),
            [&](const Shared::Finished& f) { return shared->pending.count(f.id) != 0; });
    });
}
