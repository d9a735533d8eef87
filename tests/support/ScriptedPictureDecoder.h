#pragma once

// A picture decoder for tests: it records what it is handed and decodes only when the
// test says so (or at once, when told to), delivering at the next DeliverCompletions.

#include "platform/image/PictureDecoder.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class ScriptedPictureDecoder final : public IPictureDecoder {
public:
    // On: each picture is decoded as it is handed over (delivered at the next pump).
    void SetDecodesAtOnce(bool on) { atOnce = on; }

    std::shared_ptr<PictureDecodeHandle> Decode(std::string bytes, Completion done) override
    {
        auto job = std::make_shared<Job>();
        job->bytes = std::move(bytes);
        job->done = std::move(done);
        jobs.push_back(job);
        if (atOnce)
            Finish(jobs.size() - 1);
        return std::make_shared<Handle>(job);
    }

    void DeliverCompletions() override
    {
        auto batch = std::move(finished);
        finished.clear();
        for (auto& job : batch)
            if (!job->cancelled && job->done) {
                auto done = std::move(job->done);
                job->delivered = true;
                done(std::move(job->picture));
            }
    }

    std::size_t Pending() const override
    {
        std::size_t count = 0;
        for (const auto& job : jobs)
            count += !job->cancelled && !job->delivered;
        return count;
    }

    // Decodes the index-th picture handed over; false when there is none or it is done.
    bool Finish(std::size_t index)
    {
        if (index >= jobs.size() || jobs[index]->decoded)
            return false;
        auto& job = jobs[index];
        job->decoded = true;
        job->picture = DecodePicture(job->bytes, ImageDecodeLimits {});
        finished.push_back(job);
        return true;
    }

    std::size_t Count() const { return jobs.size(); }
    bool WasCancelled(std::size_t index) const { return index < jobs.size() && jobs[index]->cancelled; }

private:
    struct Job {
        std::string bytes;
        Completion done;
        DecodedPicture picture;
        bool decoded = false;
        bool delivered = false;
        bool cancelled = false;
    };
    class Handle final : public PictureDecodeHandle {
    public:
        explicit Handle(std::weak_ptr<Job> job)
            : job(std::move(job))
        {
        }
        void Cancel() override
        {
            if (auto j = job.lock())
                j->cancelled = true;
        }

    private:
        std::weak_ptr<Job> job;
    };

    std::vector<std::shared_ptr<Job>> jobs;
    std::deque<std::shared_ptr<Job>> finished;
    bool atOnce = false;
};
