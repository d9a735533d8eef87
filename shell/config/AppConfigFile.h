#pragma once
// Reads the app's settings file (a JSON object whose members are AppConfig's fields)
// and applies overrides given by name. Unknown names and values of the wrong kind are
// refused with a message naming them, so a typo never silently falls back to a default.

#include <optional>
#include <string>
#include <vector>

#include "app/core/AppConfig.h"

struct AppConfigLoadResult {
    std::optional<AppConfig> config;
    std::string error;
};

class AppConfigFile {
public:
    // The file's members over AppConfig's defaults.
    static AppConfigLoadResult Load(const std::string& path);
    // The same from text already read; `origin` names it in messages.
    static AppConfigLoadResult Parse(const std::string& text, const std::string& origin);

    // Sets one field from its text form ("true"/"false" for flags). False, with a
    // message in `error`, for an unknown name or a bad value; the config is then unchanged.
    static bool Apply(AppConfig& config, const std::string& name, const std::string& value, std::string* error);

    // Every field name, in AppConfig's order.
    static std::vector<std::string> FieldNames();
    // Fields whose values are secrets: never printed, traced or logged.
    static std::vector<std::string> SecretValues(const AppConfig& config);
};
