#pragma once

// Group commit of the purchases on SQLite: request threads hand their write
// transaction to one writer thread, which runs every transaction waiting, each in a
// savepoint of one transaction, commits them together and wakes each caller. A caller
// gets its result only once the commit that holds its writes is done, so nothing is
// answered before it is stored; what one transaction refuses or throws is rolled back
// to its savepoint without touching the others. The writer keeps one connection, so
// its page cache stays warm from one batch to the next.

#include "server/store/Database.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class GroupCommit {
public:
    explicit GroupCommit(Database& database);
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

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
        std::condition_variable finished;
    };

    void RunJob(std::function<void(SqlConnection&)> work);
    void Write();
    void RunBatch(std::deque<Job*>& batch);

    // Transactions in one commit at most: bounds how long the first of them waits.
    static constexpr std::size_t maxBatch = 64;

    Database& database;
    std::mutex mutex;
    std::condition_variable jobsWaiting;
    std::deque<Job*> waiting;
    bool writerIdle = false;
    bool stopping = false;
    std::thread writer;
};
