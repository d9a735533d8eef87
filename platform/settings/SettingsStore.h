#pragma once

// A persistent text store by key (push token, country, referrer).

#include <string>

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual std::string GetString(const std::string& key, const std::string& fallback = "") const = 0;
    // False, with a log line, when the value could not be stored; the store then
    // still holds what it held before.
    virtual bool SetString(const std::string& key, const std::string& value) = 0;
};
