#include "shell/trace/TracingSettingsStore.h"

#include "platform/system/Trace.h"

#include <nlohmann/json.hpp>

namespace {
// Values that are secrets of the device: their writes are noted without the value.
bool SecretSetting(const std::string& key) { return key == "firebase.token"; }
}  // namespace

bool TracingSettingsStore::SetString(const std::string& key, const std::string& value) {
    const bool stored = inner.SetString(key, value);
    nlohmann::json fields = {{"key", key}, {"stored", stored}};
    if (!SecretSetting(key)) fields["value"] = value;
    trace.Record("setting", fields);
    return stored;
}
