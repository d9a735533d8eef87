/*
 * Keeps recent session lookups in memory, with one mutex guarding both maps and the counter of
 * endings. Ending one session erases its entry, while ending a user's sessions only raises that
 * user's generation, and Find drops the outdated entries when it meets them.
 */
#include "server/store/SessionCache.h"

uint64_t SessionCache::Ticket()
{
    std::lock_guard lock(mutex);
    return endings;
}

// The caller must already hold the mutex, which cannot be locked twice by one thread.
uint64_t SessionCache::UserGeneration(int64_t userId) const
{
    auto it = userGenerations.find(userId);
    return it == userGenerations.end() ? 0 : it->second;
}

std::optional<SessionCache::Session> SessionCache::Find(const std::string& digest, Clock::time_point now)
{
    std::lock_guard lock(mutex);
    auto it = entries.find(digest);
    if (it == entries.end()) {
        return std::nullopt;
    }
    const Entry& entry = it->second;
    if (now - entry.keptAt >= life || entry.userGeneration != UserGeneration(entry.session.userId)) {
        entries.erase(it);
        return std::nullopt;
    }
    return entry.session;
}

void SessionCache::Keep(uint64_t ticket, const std::string& digest, Session session, Clock::time_point now)
{
    std::lock_guard lock(mutex);
    if (ticket != endings) {
        return;
    }
    if (entries.size() >= maxEntries) {
        // Entries live a second: dropping them all costs a read each at most.
        entries.clear();
        userGenerations.clear();
    }
    entries[digest] = Entry {session, now, UserGeneration(session.userId)};
}

void SessionCache::Forget(const std::string& digest)
{
    std::lock_guard lock(mutex);
    ++endings;
    entries.erase(digest);
}

void SessionCache::ForgetUser(int64_t userId)
{
    std::lock_guard lock(mutex);
    ++endings;
    if (userGenerations.size() >= maxEntries) {
        // Both maps go together: clearing the generations alone would put users back to 0 and
        // revive stale entries kept at 0.
        entries.clear();
        userGenerations.clear();
    }
    ++userGenerations[userId];
}
