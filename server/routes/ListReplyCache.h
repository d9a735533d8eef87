#pragma once
// The course lists' replies, kept as sent (and gzip-compressed once) while the catalogue
// version in the database stands. The version is read at most once a second, so another
// process's change shows within a second; one list is built once per version, however
// many workers ask for it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ListReplyCache {
public:
    struct Reply {
        std::string body;  // the JSON text
        std::string gzip;  // its gzip form; empty when compressing does not pay
    };
    using Clock = std::chrono::steady_clock;

    explicit ListReplyCache(std::function<Clock::time_point()> now = Clock::now) : now(std::move(now)) {}

    // The reply of list `name`: kept, or made by `build` (a JSON text) and kept.
    // `version` reads the catalogue version from the database.
    std::shared_ptr<const Reply> Get(const std::string& name, const std::function<int64_t()>& version,
        const std::function<std::string()>& build);

    // How long a version read from the database is trusted.
    static constexpr Clock::duration versionLifetime = std::chrono::seconds(1);

private:
    int64_t CurrentVersion(const std::function<int64_t()>& version);

    std::function<Clock::time_point()> now;
    std::mutex mutex;
    int64_t knownVersion = -1;
    Clock::time_point versionReadAt {};
    struct Kept {
        int64_t version = -1;
        std::shared_ptr<const Reply> reply;
    };
    std::map<std::string, Kept> kept;
    // One build per list at a time.
    std::map<std::string, std::unique_ptr<std::mutex>> building;
};
