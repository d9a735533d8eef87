#pragma once

// Group commit of the purchases: request threads hand their write transaction over and
// the first to find the writer free runs every one waiting, each in a savepoint of one
// transaction, commits them together and wakes the others. A caller gets its result
// only once the commit that holds its writes is done, so nothing is answered before it
// is stored; what one transaction refuses or throws is rolled back to its savepoint
// without touching the others.

#include "server/store/Database.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class GroupCommit {
public:
    explicit GroupCommit(Database& database);

    // Runs `work` inside a transaction shared with other callers; returns after the
    // commit, or throws what `work` threw or why the commit failed.
    template <typename Result, typename Work>
    Result Run(Work&& work)
    {
        Result result {};
        RunJob([&](SqlConnection& connection) { result = work(connection); });
        return result;
    }

private:
    struct Job {
        std::function<void(SqlConnection&)> work;
        std::exception_ptr error;
        bool done = false;
    };

    void RunJob(std::function<void(SqlConnection&)> work);
    void RunBatch(std::deque<Job*>& batch);

    // Transactions in one commit at most: bounds how long the first of them waits.
    static constexpr std::size_t maxBatch = 64;

    Database& database;
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<Job*> waiting;
    bool writing = false;
};
