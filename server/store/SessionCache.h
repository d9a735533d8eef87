#pragma once

// Sessions this process looked up a moment ago, by token digest: most requests of a
// signed-in user then cost no database read. An entry lives a second at most, so a
// session another process ended (a sign-out there, the operator) still opens this
// process's requests for up to that second; one ended in this process is dropped at
// once, and so are all of a user's when a sign-in here ends the user's older ones.
// Expiry is checked on every use against the session's own start.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class SessionCache {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds life {1000};
    static constexpr std::size_t maxEntries = 1 << 16;

    struct Session {
        int64_t userId = 0;
        int64_t createdAt = 0;
    };

    // A ticket taken before a database read: what the read found is kept only when
    // nothing was ended in between, as it may have been read before the end.
    uint64_t Ticket();
    std::optional<Session> Find(const std::string& digest, Clock::time_point now);
    void Keep(uint64_t ticket, const std::string& digest, Session session, Clock::time_point now);
    // After the session's row is gone.
    void Forget(const std::string& digest);
    // After some of the user's rows are gone.
    void ForgetUser(int64_t userId);

private:
    struct Entry {
        Session session;
        Clock::time_point keptAt;
        uint64_t userGeneration;
    };
    uint64_t UserGeneration(int64_t userId) const;

    std::mutex mutex;
    uint64_t endings = 0;
    std::unordered_map<std::string, Entry> entries;
    // Moved on for a user whose sessions were ended; entries of older generations are stale.
    std::unordered_map<int64_t, uint64_t> userGenerations;
};
