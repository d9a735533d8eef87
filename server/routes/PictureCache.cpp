#include "server/routes/PictureCache.h"

std::shared_ptr<const std::string> PictureCache::Get(const std::string& key,
    const std::function<std::optional<std::string>()>& make)
{
    {
        std::lock_guard lock(mutex);
        if (auto it = pictures.find(key); it != pictures.end()) {
            return it->second;
        }
    }
    // Made outside the lock so one slow picture holds up no other; two threads may make
    // the same one, and the first kept is served.
    auto made = make();
    if (!made) {
        return nullptr;
    }
    auto bytes = std::make_shared<const std::string>(std::move(*made));
    std::lock_guard lock(mutex);
    return pictures.emplace(key, bytes).first->second;
}

size_t PictureCache::Size()
{
    std::lock_guard lock(mutex);
    return pictures.size();
}
