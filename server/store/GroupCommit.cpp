#include "server/store/GroupCommit.h"

GroupCommit::GroupCommit(Database& database)
    : database(database)
{
}

GroupCommit::~GroupCommit()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    jobsWaiting.notify_one();
    if (writer.joinable()) {
        writer.join();
    }
}

void GroupCommit::RunJob(std::function<void(SqlConnection&)> work)
{
    if (database.IsPostgres()) {
        // One transaction per purchase: a batch would hold several buyers' rows at
        // once and deadlock against another process's batch. PostgreSQL groups the
        // commits' log flushes itself.
        auto connection = database.Acquire();
        SqlTransaction transaction(*connection);
        work(*connection);
        transaction.Commit();
        return;
    }
    Job job;
    job.work = std::move(work);
    std::unique_lock lock(mutex);
    if (!writer.joinable()) {
        // Started with the first purchase: a store that never sells has no thread.
        writer = std::thread([this] { Write(); });
    }
    waiting.push_back(&job);
    if (writerIdle) {
        jobsWaiting.notify_one();
    }
    job.finished.wait(lock, [&] { return job.done; });
    lock.unlock();
    if (job.error) {
        std::rethrow_exception(job.error);
    }
}

void GroupCommit::Write()
{
    std::unique_lock lock(mutex);
    while (true) {
        writerIdle = true;
        jobsWaiting.wait(lock, [this] { return stopping || !waiting.empty(); });
        writerIdle = false;
        if (waiting.empty()) {
            return;
        }
        std::deque<Job*> batch;
        while (!waiting.empty() && batch.size() < maxBatch) {
            batch.push_back(waiting.front());
            waiting.pop_front();
        }
        lock.unlock();
        RunBatch(batch);
        lock.lock();
        // Each caller is woken on its own; a caller returns (and its job goes) only
        // after this lock is let go.
        for (Job* done : batch) {
            done->done = true;
            done->finished.notify_one();
        }
    }
}

void GroupCommit::RunBatch(std::deque<Job*>& batch)
{
    try {
        auto connection = database.AcquireKept();
        SqlTransaction transaction(*connection);
        for (Job* job : batch) {
            connection->Prepare("SAVEPOINT job").Run();
            try {
                job->work(*connection);
                connection->Prepare("RELEASE job").Run();
            } catch (...) {
                job->error = std::current_exception();
                connection->Prepare("ROLLBACK TO job").Run();
                connection->Prepare("RELEASE job").Run();
            }
        }
        transaction.Commit();
    } catch (...) {
        // Nothing of the batch is stored: every transaction in it fails.
        const std::exception_ptr failure = std::current_exception();
        for (Job* job : batch) {
            job->error = failure;
        }
    }
}
