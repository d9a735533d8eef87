#pragma once
// Stored settings that note every write in the trace ("setting": the key, and the value
// unless it is the push token). Reads pass through.

#include <string>

#include "platform/settings/SettingsStore.h"

class ITrace;

class TracingSettingsStore final : public ISettingsStore {
public:
    TracingSettingsStore(ISettingsStore& inner, ITrace& trace) : inner(inner), trace(trace) {}

    bool HasKey(const std::string& key) const override { return inner.HasKey(key); }
    std::string GetString(const std::string& key, const std::string& fallback = "") const override {
        return inner.GetString(key, fallback);
    }
    bool SetString(const std::string& key, const std::string& value) override;

private:
    ISettingsStore& inner;
    ITrace& trace;
};
