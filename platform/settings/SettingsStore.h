#pragma once

// A persistent text store by key (push token, country, referrer).

#include <string>

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual std::string GetString(const std::string& key, const std::string& fallback = "") const = 0;
    // The value holds at once for every later read. False, with a log line, when
    // the value is refused (the store then still holds what it held before). A
    // store that writes behind reports a failed write in its log and in Flush().
    virtual bool SetString(const std::string& key, const std::string& value) = 0;
    // Waits until every change so far is stored for good; false when one could not be.
    virtual bool Flush() { return true; }
};
