/*
 * Turns the settings JSON into a ServerConfig, or into one message that names the source and the
 * faulty key. Load reads the file and hands its text to Parse, which fills a local config step by
 * step and stops at the first fault, so a half-filled config is not returned. The Read helpers
 * write straight into the part of the config they are given and return a message on failure,
 * nothing on success. An absent optional key leaves the value the config started with. Providers
 * and rewardCallback are read before the demo secrets, because whether a secret is required is
 * asked of the config as filled so far.
 */
#include "server/config/ServerConfig.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The "connections" member: every key optional, each checked against its range.
std::optional<std::string> ReadLimits(const nlohmann::json& json, const std::string& sourceName, ConnectionLimits& limits)
{
    auto it = json.find("connections");
    if (it == json.end()) {
        return std::nullopt;
    }
    if (!it->is_object()) {
        return sourceName + ": \"connections\" must be an object";
    }
    const nlohmann::json& section = *it;
    const std::string where = sourceName + ": \"connections\": ";
    // One row per whole-number limit: the key, where its value goes, and the least and most
    // accepted, both inclusive.
    struct Count {
        const char* key;
        size_t* target;
        size_t least;
        size_t most;
    };
    // Of these, maxConnections alone accepts 0. The bound 1 << 20 is 1048576, so 1048576 passes
    // and 1048577 is refused.
    for (const Count& count : {Count {"workers", &limits.workers, 1, 1024},
             Count {"maxConnections", &limits.maxConnections, 0, 1 << 20},
             Count {"maxConnectionsPerAddress", &limits.maxConnectionsPerAddress, 1, 1 << 20},
             Count {"maxRequestsPerConnection", &limits.maxRequestsPerConnection, 1, 1000000}}) {
        auto value = section.find(count.key);
        if (value == section.end()) {
            continue;
        }
        // The type is tested first, so a text is refused before any conversion is tried; 4.0 is
        // refused too, as it is stored as a floating-point number. The comparison is signed so
        // that -1 falls below the least value instead of turning into a huge size_t.
        if (!value->is_number_integer() || value->get<int64_t>() < static_cast<int64_t>(count.least)
            || value->get<int64_t>() > static_cast<int64_t>(count.most)) {
            return where + "\"" + count.key + "\" must be a whole number from " + std::to_string(count.least) + " to "
                + std::to_string(count.most);
        }
        *count.target = value->get<size_t>();
    }
    struct Duration {
        const char* key;
        double* target;
    };
    for (const Duration& duration : {Duration {"idleSeconds", &limits.idleSeconds},
             Duration {"headerSeconds", &limits.headerSeconds}, Duration {"handshakeSeconds", &limits.handshakeSeconds},
             Duration {"bodySeconds", &limits.bodySeconds}, Duration {"writeSeconds", &limits.writeSeconds},
             Duration {"scarceIdleSeconds", &limits.scarceIdleSeconds},
             Duration {"scarceHeaderSeconds", &limits.scarceHeaderSeconds},
             Duration {"scarceHandshakeSeconds", &limits.scarceHandshakeSeconds}}) {
        auto value = section.find(duration.key);
        if (value == section.end()) {
            continue;
        }
        // Here whole numbers and fractions both pass, so 5 and 0.5 are fine, and so are the two
        // bounds themselves.
        if (!value->is_number() || value->get<double>() < 0.05 || value->get<double>() > 3600) {
            return where + "\"" + duration.key + "\" must be a number of seconds from 0.05 to 3600";
        }
        *duration.target = value->get<double>();
    }
    if (auto proxies = section.find("trustedProxies"); proxies != section.end()) {
        if (!proxies->is_array()) {
            return where + "\"trustedProxies\" must be a list of addresses or ADDRESS/BITS ranges";
        }
        for (size_t i = 0; i < proxies->size(); ++i) {
            const auto& entry = (*proxies)[i];
            // An entry that is not a text becomes an empty range without reaching
            // AddressRange::Parse, so both kinds of bad entry end in the same message. That
            // message counts entries from 1: a fault at index 0 is reported as entry 1.
            auto range = entry.is_string() ? AddressRange::Parse(entry.get<std::string>()) : std::nullopt;
            if (!range) {
                return where + "\"trustedProxies\" entry " + std::to_string(i + 1)
                    + " is not an address or ADDRESS/BITS range";
            }
            limits.trustedProxies.push_back(*range);
        }
    }
    if (auto proxyProtocol = section.find("proxyProtocol"); proxyProtocol != section.end()) {
        if (!proxyProtocol->is_boolean()) {
            return where + "\"proxyProtocol\" must be true or false";
        }
        limits.proxyProtocol = proxyProtocol->get<bool>();
    }
    return std::nullopt;
}

} // namespace

// The path doubles as the source name: it begins the messages, and Parse takes from it the folder
// for reward network files.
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

namespace {

bool IsHttpUrl(const std::string& text)
{
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

// A member name of a user-info reply: plain and short.
bool IsFieldName(const std::string& text)
{
    // An empty name fails here, so a settings file cannot blank out a field name. "user.id"
    // passes, while "user id" fails on the space.
    if (text.empty() || text.size() > 64) {
        return false;
    }
    for (char c : text) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// Copies the values in first and checks them together afterwards, since what is needed depends on
// the kind. The checks look at the provider, not the JSON, so a value it already held counts the
// same as one written in the file. `where` begins each message, for example "settings.json:
// providers.google".
std::optional<std::string> ReadProvider(const nlohmann::json& json, const std::string& where, IdentityProviderConfig& provider)
{
    if (!json.is_object()) {
        return where + " must be an object";
    }
    // Absent keys leave the target alone. An empty text is accepted at this point; the checks
    // further down decide which fields may stay empty.
    auto text = [&](const char* key, std::string& target) -> std::optional<std::string> {
        auto it = json.find(key);
        if (it == json.end()) {
            return std::nullopt;
        }
        if (!it->is_string()) {
            return where + ": \"" + key + "\" must be a text";
        }
        target = it->get<std::string>();
        return std::nullopt;
    };
    for (auto [key, target] : {std::pair {"kind", &provider.kind}, std::pair {"issuer", &provider.issuer},
             std::pair {"userinfoUrl", &provider.userinfoUrl}, std::pair {"subjectField", &provider.subjectField},
             std::pair {"nameField", &provider.nameField}, std::pair {"emailField", &provider.emailField}}) {
        if (auto error = text(key, *target)) {
            return error;
        }
    }
    if (provider.kind != "demo" && provider.kind != "oidc" && provider.kind != "userinfo") {
        return where + ": \"kind\" must be \"demo\", \"oidc\" or \"userinfo\"";
    }
    if (auto it = json.find("clientIds"); it != json.end()) {
        if (!it->is_array()) {
            return where + ": \"clientIds\" must be a list of texts";
        }
        for (const auto& id : *it) {
            // The type test must come first, because get_ref throws when the value is not a
            // string. Empty ids are refused here, so a non-empty list always holds usable texts.
            if (!id.is_string() || id.get_ref<const std::string&>().empty()) {
                return where + ": \"clientIds\" must be a list of texts";
            }
            provider.clientIds.push_back(id.get<std::string>());
        }
    }
    if (auto it = json.find("leewaySeconds"); it != json.end()) {
        if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 600) {
            return where + ": \"leewaySeconds\" must be a whole number from 0 to 600";
        }
        provider.leewaySeconds = it->get<int64_t>();
    }
    if (auto it = json.find("jwksRefreshSeconds"); it != json.end()) {
        if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 86400) {
            return where + ": \"jwksRefreshSeconds\" must be a whole number from 1 to 86400";
        }
        provider.jwksRefreshSeconds = it->get<int64_t>();
    }
    // An empty issuer or userinfoUrl means not set and skips the prefix test; whether it may be
    // missing is decided by kind below.
    if (!provider.issuer.empty() && !IsHttpUrl(provider.issuer)) {
        return where + ": \"issuer\" must start with http:// or https://";
    }
    if (!provider.userinfoUrl.empty() && !IsHttpUrl(provider.userinfoUrl)) {
        return where + ": \"userinfoUrl\" must start with http:// or https://";
    }
    // An empty "clientIds" list counts as none, so an oidc provider needs at least one entry in
    // it.
    if (provider.kind == "oidc" && (provider.issuer.empty() || provider.clientIds.empty())) {
        return where + ": an oidc provider needs \"issuer\" and \"clientIds\"";
    }
    if (provider.kind == "userinfo" && provider.issuer.empty() && provider.userinfoUrl.empty()) {
        return where + ": a userinfo provider needs \"userinfoUrl\" or \"issuer\"";
    }
    // The field names are checked for every kind, including "demo", and whether or not the file
    // sets them.
    for (const std::string* field : {&provider.subjectField, &provider.nameField, &provider.emailField}) {
        if (!IsFieldName(*field)) {
            return where + ": the field names must be plain member names";
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadProviders(const nlohmann::json& json, const std::string& sourceName, ServerConfig& config)
{
    auto it = json.find("providers");
    if (it == json.end()) {
        return std::nullopt;
    }
    if (!it->is_object()) {
        return sourceName + ": \"providers\" must be an object";
    }
    // Walking over the members, rather than looking up the two known names, turns a misspelt
    // provider name into an error instead of a silently ignored section.
    for (const auto& [name, value] : it->items()) {
        IdentityProviderConfig* target = name == "facebook" ? &config.facebook : name == "google" ? &config.google : nullptr;
        if (!target) {
            return sourceName + ": \"providers\" knows \"facebook\" and \"google\" only";
        }
        if (auto error = ReadProvider(value, sourceName + ": providers." + name, *target)) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace

ServerConfig::LoadResult ServerConfig::Parse(const std::string& jsonText, const std::string& sourceName)
{
    // The last argument turns exceptions off: malformed text gives a discarded value, tested on
    // the next line. Valid JSON that is not an object, such as a list, is refused there as well.
    nlohmann::json json = nlohmann::json::parse(jsonText, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return {std::nullopt, sourceName + ": not a JSON object"};
    }
    ServerConfig config;
    // `required` tightens two things: the key must be present, and its text must not be empty. An
    // optional key may be given as an empty text, and a value of another type is refused either
    // way.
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
    if (auto error = readText("loginPayloadKey", config.loginPayloadKey, true)) {
        return {std::nullopt, *error};
    }
    if (auto error = ReadProviders(json, sourceName, config)) {
        return {std::nullopt, *error};
    }
    if (auto it = json.find("rewardCallback"); it != json.end()) {
        if (!it->is_string() || (*it != "demo" && *it != "off")) {
            return {std::nullopt, sourceName + ": \"rewardCallback\" must be \"demo\" or \"off\""};
        }
        config.demoRewards = *it == "demo";
    }
    if (auto it = json.find("allowDemoOnPublicAddress"); it != json.end()) {
        if (!it->is_boolean()) {
            return {std::nullopt, sourceName + ": \"allowDemoOnPublicAddress\" must be true or false"};
        }
        config.allowDemoOnPublicAddress = it->get<bool>();
    }
    // The demo secrets are needed only where demo mode is asked for.
    if (auto error = readText("providerSecret", config.providerSecret, config.DemoIdentity())) {
        return {std::nullopt, *error};
    }
    if (auto error = readText("rewardSecret", config.rewardSecret, config.demoRewards)) {
        return {std::nullopt, *error};
    }
    if (auto error = readText("geoCountry", config.geoCountry, false)) {
        return {std::nullopt, *error};
    }
    // The length is tested first, so both characters exist when they are looked at. The check
    // covers the default as well as a value from the file, and refuses an empty text that readText
    // let through. Case is kept as written: "de" and "DE" both pass unchanged.
    if (config.geoCountry.size() != 2 || !std::isalpha(static_cast<unsigned char>(config.geoCountry[0]))
        || !std::isalpha(static_cast<unsigned char>(config.geoCountry[1]))) {
        return {std::nullopt, sourceName + ": \"geoCountry\" must be a two-letter country code"};
    }
    if (auto error = readText("publicBaseUrl", config.publicBaseUrl, false)) {
        return {std::nullopt, *error};
    }
    // Both bounds are inclusive, and the least is 1 unless the caller gives another, so 0 is
    // refused for the two session settings but allowed for drainSeconds.
    auto readCount = [&](const char* key, int64_t& target, int64_t most, int64_t least = 1) -> std::optional<std::string> {
        auto it = json.find(key);
        if (it == json.end()) {
            return std::nullopt;
        }
        if (!it->is_number_integer() || it->get<int64_t>() < least || it->get<int64_t>() > most) {
            return sourceName + ": \"" + key + "\" must be a whole number from " + std::to_string(least) + " to "
                + std::to_string(most);
        }
        target = it->get<int64_t>();
        return std::nullopt;
    };
    // The upper bound is ten years of 365 days, 315360000 seconds.
    if (auto error = readCount("sessionLifetimeSeconds", config.sessionLifetimeSeconds, int64_t {10} * 365 * 24 * 3600)) {
        return {std::nullopt, *error};
    }
    if (auto error = readCount("maxSessionsPerUser", config.maxSessionsPerUser, 1000)) {
        return {std::nullopt, *error};
    }
    if (auto error = readCount("drainSeconds", config.drainSeconds, 3600, 0)) {
        return {std::nullopt, *error};
    }
    if (auto error = ReadLimits(json, sourceName, config.limits)) {
        return {std::nullopt, *error};
    }
    const std::string& base = config.publicBaseUrl;
    if (!base.empty() && base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
        return {std::nullopt, sourceName + ": \"publicBaseUrl\" must start with http:// or https://"};
    }
    if (auto error = readText("shareText", config.shareText, false)) {
        return {std::nullopt, *error};
    }
    // The limit counts bytes, not letters: in UTF-8 an accented letter such as "é" can take two.
    if (config.shareText.size() > maxShareTextBytes) {
        return {std::nullopt, sourceName + ": \"shareText\" must be at most " + std::to_string(maxShareTextBytes) + " bytes"};
    }
    if (auto networks = json.find("rewardNetworks"); networks != json.end()) {
        // Secret files sit beside the settings file unless given whole.
        const auto folder = std::filesystem::path(sourceName).parent_path();
        // A bare file name has no parent folder, so "." stands in for it; "config/server.json"
        // gives "config".
        if (auto error = RewardNetwork::ParseAll(*networks, folder.empty() ? "." : folder, config.rewardNetworks)) {
            return {std::nullopt, sourceName + ": " + *error};
        }
    }
    for (auto [key, target] : {std::pair{"metrics", &config.metrics}, std::pair{"metricsOnTls", &config.metricsOnTls}}) {
        if (auto it = json.find(key); it != json.end()) {
            if (!it->is_boolean()) {
                return {std::nullopt, sourceName + ": \"" + key + "\" must be true or false"};
            }
            *target = it->get<bool>();
        }
    }
    // An explicit null is treated like an absent key and leaves the port as it was, while 0 is
    // accepted as a value.
    if (auto it = json.find("metricsPort"); it != json.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 65535) {
            return {std::nullopt, sourceName + ": \"metricsPort\" must be a port number from 0 to 65535, or null"};
        }
        // The range check above keeps the value within 65535, so narrowing to int loses nothing.
        config.metricsPort = static_cast<int>(it->get<int64_t>());
    }
    if (auto it = json.find("logFormat"); it != json.end()) {
        if (!it->is_string() || (*it != "text" && *it != "json")) {
            return {std::nullopt, sourceName + ": \"logFormat\" must be \"text\" or \"json\""};
        }
        config.jsonLog = *it == "json";
    }
    // All trailing slashes go, not just one: a base ending in "/college//" is stored ending in
    // "/college". The prefix check has to run before this, on the text as written.
    while (!config.publicBaseUrl.empty() && config.publicBaseUrl.back() == '/') {
        config.publicBaseUrl.pop_back();
    }
    return {std::move(config), {}};
}
