/*
 * Keeps each list's reply until the catalogue version differs from the one it was built for. Get
 * asks CurrentVersion first, then looks in `kept`, and builds under a lock that belongs to that
 * list alone. `mutex` guards the maps and the known version, but it is not held while `version` or
 * `build` runs, so a slow build of one list does not hold up the others.
 */
#include "server/routes/ListReplyCache.h"

#include "server/net/ReplyCompression.h"

int64_t ListReplyCache::CurrentVersion(const std::function<int64_t()>& version)
{
    const auto readAt = now();
    {
        std::lock_guard lock(mutex);
        if (knownVersion >= 0 && readAt - versionReadAt < versionLifetime)
            return knownVersion;
    }
    const int64_t read = version();
    std::lock_guard lock(mutex);
    knownVersion = read;
    // The time from before the read is kept, so a slow read cannot stretch the version's lifetime.
    versionReadAt = readAt;
    return read;
}

std::shared_ptr<const ListReplyCache::Reply> ListReplyCache::Get(const std::string& name,
    const std::function<int64_t()>& version, const std::function<std::string()>& build)
{
    const int64_t current = CurrentVersion(version);
    std::mutex* builder = nullptr;
    {
        std::lock_guard lock(mutex);
        if (auto it = kept.find(name); it != kept.end() && it->second.version == current)
            return it->second.reply;
        auto& slot = building[name];
        if (!slot)
            slot = std::make_unique<std::mutex>();
        // Entries of `building` are not removed, so the pointer stays valid once `mutex` is
        // released.
        builder = slot.get();
    }
    std::lock_guard buildLock(*builder);
    {
        // Another worker may have built it meanwhile.
        std::lock_guard lock(mutex);
        if (auto it = kept.find(name); it != kept.end() && it->second.version == current)
            return it->second.reply;
    }
    auto reply = std::make_shared<Reply>();
    reply->body = build();
    if (reply->body.size() >= minCompressedReplyBytes) {
        reply->gzip = GzipBytes(reply->body);
        if (reply->gzip.size() >= reply->body.size())
            reply->gzip.clear();
    }
    std::lock_guard lock(mutex);
    // Filed under the version read before the build: if the catalogue changes meanwhile, the next
    // version read no longer matches and the list is built again.
    kept[name] = Kept {current, reply};
    return reply;
}
