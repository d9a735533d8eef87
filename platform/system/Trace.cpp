/*
 * Writes each record as one JSON line, after replacing secrets in a copy so that the caller's
 * fields stay as they were. Record reads the clock, redacts and serialises before it takes the
 * mutex; threads wait for each other only to write, and lines can therefore land slightly out of
 * time order. DescribeRequest prepares the fields for a request and takes header and form field
 * names without their values.
 */
#include "platform/system/Trace.h"

#include "platform/system/Log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

namespace {

// Entries must be lower case, since IsSecretKey lowers the key before it compares; one with a
// capital would never match.
constexpr std::array secretKeys { "authorization", "token", "fbtoken", "gtoken", "did", "session", "id_token", "access_token" };
constexpr std::string_view redacted = "[redacted]";
constexpr std::string_view bearerPrefix = "bearer ";

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsSecretKey(std::string_view key)
{
    const std::string lower = Lower(key);
    return std::find(secretKeys.begin(), secretKeys.end(), lower) != secretKeys.end();
}

void RedactInPlace(nlohmann::json& value)
{
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            // The member goes whole, whatever its type: an object or array under such a key is
            // replaced, not searched.
            if (IsSecretKey(key))
                member = redacted;
            else
                RedactInPlace(member);
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            RedactInPlace(element);
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Any case of the prefix matches, so "BEARER abc" is stored as "Bearer [redacted]".
        if (text.size() >= bearerPrefix.size() && Lower(std::string_view(text).substr(0, bearerPrefix.size())) == bearerPrefix)
            value = "Bearer " + std::string(redacted);
    }
}

} // namespace

nlohmann::json RedactForTrace(const nlohmann::json& fields)
{
    nlohmann::json copy = fields;
    RedactInPlace(copy);
    return copy;
}

JsonLinesTrace::JsonLinesTrace(const std::string& path, std::function<double()> clockFunction)
    : stream(path, std::ios::out | std::ios::trunc | std::ios::binary)
    , clock(std::move(clockFunction))
    , start(std::chrono::steady_clock::now())
    , isOpen(stream.is_open())
{
    if (!isOpen)
        LogError("Trace: cannot open " + path + "; nothing will be traced");
}

void JsonLinesTrace::Record(std::string_view kind, const nlohmann::json& fields)
{
    const double seconds = clock ? clock() : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    nlohmann::ordered_json line;
    line["t"] = seconds;
    line["kind"] = std::string(kind);
    const nlohmann::json clean = RedactForTrace(fields);
    if (clean.is_object()) {
        for (const auto& [key, value] : clean.items()) {
            // The ordered object keeps "t" and "kind" in front, and a field of the same name is
            // dropped so it cannot overwrite them.
            if (key != "t" && key != "kind")
                line[key] = value;
        }
    } else if (!clean.is_null()) {
        line["value"] = clean;
    }
    // Invalid UTF-8 is written as U+FFFD; the default handler would throw. The indent of -1 keeps
    // the record on one line.
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    std::lock_guard lock(mutex);
    if (!isOpen)
        return;
    stream << text << '\n';
    stream.flush();
}

nlohmann::json DescribeRequest(const HttpRequest& request)
{
    // Made an array explicitly, so a request without headers gives [] and not null.
    nlohmann::json headerNames = nlohmann::json::array();
    for (const auto& header : request.headers)
        headerNames.push_back(header.first);
    return {
        { "method", request.method },
        { "url", request.url },
        { "headers", headerNames },
        { "fields", request.formFieldNames },
        { "multipart", request.multipart },
    };
}
