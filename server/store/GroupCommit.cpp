#include "server/store/GroupCommit.h"

GroupCommit::GroupCommit(Database& database)
    : database(database)
{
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
    waiting.push_back(&job);
    while (!job.done) {
        if (writing) {
            finished.wait(lock);
            continue;
        }
        // This thread writes for everyone waiting now, itself among them.
        writing = true;
        std::deque<Job*> batch;
        while (!waiting.empty() && batch.size() < maxBatch) {
            batch.push_back(waiting.front());
            waiting.pop_front();
        }
        lock.unlock();
        RunBatch(batch);
        lock.lock();
        for (Job* done : batch) {
            done->done = true;
        }
        writing = false;
        finished.notify_all();
    }
    if (job.error) {
        std::rethrow_exception(job.error);
    }
}

void GroupCommit::RunBatch(std::deque<Job*>& batch)
{
    try {
        auto connection = database.Acquire();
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
