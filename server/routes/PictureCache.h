#pragma once

// Pictures made once and kept for the next request, shared by the request threads.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class PictureCache {
public:
    // The picture kept under `key`, made by `make` when there is none yet; nullptr when making failed.
    std::shared_ptr<const std::string> Get(const std::string& key, const std::function<std::optional<std::string>()>& make);
    size_t Size();

private:
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const std::string>> pictures;
};
