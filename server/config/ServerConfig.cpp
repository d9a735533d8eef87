#include "server/config/ServerConfig.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <sstream>

ServerConfig::LoadResult ServerConfig::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {std::nullopt, "cannot read settings file " + path};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path);
}

ServerConfig::LoadResult ServerConfig::Parse(const std::string& jsonText, const std::string& sourceName)
{
    nlohmann::json json = nlohmann::json::parse(jsonText, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return {std::nullopt, sourceName + ": not a JSON object"};
    }
    ServerConfig config;
    auto readText = [&](const char* key, std::string& target, bool required) -> std::optional<std::string> {
        auto it = json.find(key);
        if (it == json.end()) {
            if (required) {
                return sourceName + ": missing \"" + key + "\"";
            }
            return std::nullopt;
        }
        if (!it->is_string() || (required && it->get_ref<const std::string&>().empty())) {
            return sourceName + ": \"" + key + "\" must be a non-empty text";
        }
        target = it->get<std::string>();
        return std::nullopt;
    };
    for (auto [key, target] : {std::pair{"loginPayloadKey", &config.loginPayloadKey},
             std::pair{"providerSecret", &config.providerSecret}, std::pair{"rewardSecret", &config.rewardSecret}}) {
        if (auto error = readText(key, *target, true)) {
            return {std::nullopt, *error};
        }
    }
    if (auto error = readText("geoCountry", config.geoCountry, false)) {
        return {std::nullopt, *error};
    }
    if (config.geoCountry.size() != 2 || !std::isalpha(static_cast<unsigned char>(config.geoCountry[0]))
        || !std::isalpha(static_cast<unsigned char>(config.geoCountry[1]))) {
        return {std::nullopt, sourceName + ": \"geoCountry\" must be a two-letter country code"};
    }
    if (auto error = readText("publicBaseUrl", config.publicBaseUrl, false)) {
        return {std::nullopt, *error};
    }
    auto readCount = [&](const char* key, int64_t& target, int64_t most) -> std::optional<std::string> {
        auto it = json.find(key);
        if (it == json.end()) {
            return std::nullopt;
        }
        if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > most) {
            return sourceName + ": \"" + key + "\" must be a whole number from 1 to " + std::to_string(most);
        }
        target = it->get<int64_t>();
        return std::nullopt;
    };
    if (auto error = readCount("sessionLifetimeSeconds", config.sessionLifetimeSeconds, int64_t {10} * 365 * 24 * 3600)) {
        return {std::nullopt, *error};
    }
    if (auto error = readCount("maxSessionsPerUser", config.maxSessionsPerUser, 1000)) {
        return {std::nullopt, *error};
    }
    const std::string& base = config.publicBaseUrl;
    if (!base.empty() && base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
        return {std::nullopt, sourceName + ": \"publicBaseUrl\" must start with http:// or https://"};
    }
    if (auto error = readText("shareText", config.shareText, false)) {
        return {std::nullopt, *error};
    }
    if (config.shareText.size() > maxShareTextBytes) {
        return {std::nullopt, sourceName + ": \"shareText\" must be at most " + std::to_string(maxShareTextBytes) + " bytes"};
    }
    for (auto [key, target] : {std::pair{"metrics", &config.metrics}, std::pair{"metricsOnTls", &config.metricsOnTls}}) {
        if (auto it = json.find(key); it != json.end()) {
            if (!it->is_boolean()) {
                return {std::nullopt, sourceName + ": \"" + key + "\" must be true or false"};
            }
            *target = it->get<bool>();
        }
    }
    if (auto it = json.find("metricsPort"); it != json.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 65535) {
            return {std::nullopt, sourceName + ": \"metricsPort\" must be a port number from 0 to 65535, or null"};
        }
        config.metricsPort = static_cast<int>(it->get<int64_t>());
    }
    if (auto it = json.find("logFormat"); it != json.end()) {
        if (!it->is_string() || (*it != "text" && *it != "json")) {
            return {std::nullopt, sourceName + ": \"logFormat\" must be \"text\" or \"json\""};
        }
        config.jsonLog = *it == "json";
    }
    while (!config.publicBaseUrl.empty() && config.publicBaseUrl.back() == '/') {
        config.publicBaseUrl.pop_back();
    }
    return {std::move(config), {}};
}
