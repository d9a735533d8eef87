/*
 * Keeps settings in a map that a test can fill at construction and inspect through Values. A
 * switch makes writes fail while reads go on answering from what was stored before.
 */
#pragma once

// Settings kept in memory for unit tests; writes can be made to fail.

#include "platform/settings/SettingsStore.h"
#include "platform/system/Log.h"

#include <map>
#include <string>

class MemorySettingsStore final : public ISettingsStore {
public:
    MemorySettingsStore() = default;
    explicit MemorySettingsStore(std::map<std::string, std::string> initial)
        : values(std::move(initial))
    {
    }

    bool HasKey(const std::string& key) const override { return values.count(key) != 0; }

    std::string GetString(const std::string& key, const std::string& fallback = "") const override
    {
        // The fallback is for missing keys only; a key stored with an empty value returns that
        // empty value.
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }

    bool SetString(const std::string& key, const std::string& value) override
    {
        // Counted before the failure check, so refused writes count as attempts too. A refused
        // write leaves the old value in place.
        ++writeAttempts;
        if (failWrites) {
            LogError("Settings: \"" + key + "\" not stored (writes fail in this test)");
            return false;
        }
        values[key] = value;
        return true;
    }

    void FailWrites(bool fail) { failWrites = fail; }
    int WriteAttempts() const { return writeAttempts; }
    const std::map<std::string, std::string>& Values() const { return values; }

private:
    std::map<std::string, std::string> values;
    bool failWrites = false;
    int writeAttempts = 0;
};
