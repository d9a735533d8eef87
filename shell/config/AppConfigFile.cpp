/*
 * Turns settings given as JSON or as name and value pairs into an AppConfig, driven by one table
 * that ties each name to a member, a kind and its limits. Load reads a file and hands the text to
 * Parse, which walks the JSON members over a default AppConfig. Flags and texts are converted to
 * text and go through Apply, the same path an override by name takes; JSON numbers are checked and
 * stored by Parse itself. The first bad member ends the parse with a message and no config.
 */
#include "shell/config/AppConfigFile.h"

#include <charconv>
#include <optional>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/http/Url.h"
#include "platform/system/Log.h"

namespace {

// Decides which member pointer of a Field is used, which JSON type Parse accepts and how Apply
// reads the text form.
enum class FieldKind { text, flag, number };

// How a text field's value is checked beyond "no control characters".
enum class TextRule { any, serverAddress, host, plainHostName, adAppKey, providerMode, issuer, logLevel, videoPlayer, playerWord, program };

// One setting in the table. Just the member pointer that matches kind is set, and the code follows
// it on the strength of kind without a null check, so the two must agree. Build entries with Text,
// Flag or Number below, which keep them in step.
struct Field {
    const char* name;
    FieldKind kind;
    std::string AppConfig::*text = nullptr;
    bool AppConfig::*flag = nullptr;
    TextRule rule = TextRule::any;
    bool secret = false;
    float AppConfig::*number = nullptr;
    // Inclusive limits, read for number fields only.
    float min = 0, max = 0;
    bool whole = false;  // a number without a fraction
};

Field Text(const char* name, std::string AppConfig::*member, TextRule rule = TextRule::any, bool secret = false) {
    return Field{name, FieldKind::text, member, nullptr, rule, secret};
}

Field Flag(const char* name, bool AppConfig::*member) { return Field{name, FieldKind::flag, nullptr, member}; }

// Assigns by name because the number members come last in Field; a positional list would have to
// spell out the unrelated ones before them.
Field Number(const char* name, float AppConfig::*member, float min, float max, bool whole = false) {
    Field field{name, FieldKind::number};
    field.number = member;
    field.min = min;
    field.max = max;
    field.whole = whole;
    return field;
}

// A plain decimal number ("1.3"): no sign, exponent, spaces or trailing text.
std::optional<float> ParseDecimal(const std::string& value) {
    // The character filter is needed because from_chars alone would accept "-1", "1e3" and "inf".
    // The end test below then catches what the filter lets through: "1.2.3" parses as 1.2 and
    // stops at the second dot, so it is refused.
    if (value.empty() || value.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    float parsed = 0;
    auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (status != std::errc() || end != value.data() + value.size() || !std::isfinite(parsed)) return std::nullopt;
    return parsed;
}

// Stream formatting leaves out trailing zeros, so limits read as "0.5" or "65535" in messages.
std::string ShortNumber(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The single list of settings: lookup, the "known" list in messages, FieldNames and SecretValues
// are all taken from it. Its order is the order those names come out in. It is built once and not
// changed afterwards, so pointers to its entries stay valid.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        Text("baseApiPath", &AppConfig::baseApiPath, TextRule::serverAddress),
        Text("testApiPath", &AppConfig::testApiPath),
        Text("googleWebClientId", &AppConfig::googleWebClientId),
        Text("facebookAppId", &AppConfig::facebookAppId),
        Text("facebookClientToken", &AppConfig::facebookClientToken, TextRule::any, true),
        Text("supportWhatsAppNumber", &AppConfig::supportWhatsAppNumber),
        Text("supportMessengerPageId", &AppConfig::supportMessengerPageId),
        Text("dynamicLinkDomain", &AppConfig::dynamicLinkDomain, TextRule::plainHostName),
        Text("deepLinkHost", &AppConfig::deepLinkHost, TextRule::plainHostName),
        Text("geolocationHost", &AppConfig::geolocationHost, TextRule::host),
        Text("geolocationCaFile", &AppConfig::geolocationCaFile),
        Text("ironSourceAppKeyAndroid", &AppConfig::ironSourceAppKeyAndroid, TextRule::adAppKey),
        Text("ironSourceAppKeyIos", &AppConfig::ironSourceAppKeyIos, TextRule::adAppKey),
        Text("loginPayloadKey", &AppConfig::loginPayloadKey, TextRule::any, true),
        Text("providerSecret", &AppConfig::providerSecret, TextRule::any, true),
        Text("rewardSecret", &AppConfig::rewardSecret, TextRule::any, true),
        Flag("facebookSessionAtStart", &AppConfig::facebookSessionAtStart),
        Text("facebookMode", &AppConfig::facebookMode, TextRule::providerMode),
        Text("facebookIssuer", &AppConfig::facebookIssuer, TextRule::issuer),
        Text("facebookClientId", &AppConfig::facebookClientId),
        Text("facebookScopes", &AppConfig::facebookScopes),
        Text("googleMode", &AppConfig::googleMode, TextRule::providerMode),
        Text("googleIssuer", &AppConfig::googleIssuer, TextRule::issuer),
        Text("googleScopes", &AppConfig::googleScopes),
        Text("oauthBrowserCommand", &AppConfig::oauthBrowserCommand),
        Number("oauthRedirectPort", &AppConfig::oauthRedirectPort, 0, 65535, true),
        Number("oauthTimeoutSeconds", &AppConfig::oauthTimeoutSeconds, 1, 3600, true),
        Flag("mobilePlatform", &AppConfig::mobilePlatform),
        Flag("offerwallConnectAtStart", &AppConfig::offerwallConnectAtStart),
        Number("fontScale", &AppConfig::fontScale, AppConfig::minFontScale, AppConfig::maxFontScale),
        Text("logLevel", &AppConfig::logLevel, TextRule::logLevel),
        Text("videoPlayer", &AppConfig::videoPlayer, TextRule::videoPlayer),
        Text("videoHardwareDecoding", &AppConfig::videoHardwareDecoding, TextRule::playerWord),
        Flag("videoSound", &AppConfig::videoSound),
        Text("youtubeProgram", &AppConfig::youtubeProgram, TextRule::program),
    };
    return fields;
}

// Exact, case-sensitive match. Returns null for an unknown name, which callers must test;
// otherwise the pointer refers to the static table and may be kept.
const Field* FindField(const std::string& name) {
    for (const Field& f : Fields())
        if (name == f.name) return &f;
    return nullptr;
}

// Labels of letters, digits and inner hyphens, 1 to 63 long, joined by single dots.
bool IsPlainHostName(const std::string& value) {
    if (value.empty() || value.size() > 253) return false;
    std::size_t labelStart = 0;
    // Runs one step past the last character so that the final label is checked like those ended by
    // a dot. For "a..b", the dot at 1 closes "a" and sets labelStart to 2; the dot at 2 then gives
    // length 0 and the name is refused. A trailing dot fails the same way.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == '.') {
            const std::size_t length = i - labelStart;
            // The length test has to come first: with an empty label at the end, labelStart is
            // already past the last character.
            if (length == 0 || length > 63 || value[labelStart] == '-' || value[i - 1] == '-') return false;
            labelStart = i + 1;
            continue;
        }
        const char c = value[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain) return false;
    }
    return true;
}

bool HasControlCharacter(const std::string& value) {
    for (char ch : value) {
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would count as
        // below 0x20; the cast keeps such text allowed.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Why the value is refused, or empty when it is fine. Secret values are never quoted.
std::string CheckText(const Field& field, const std::string& value) {
    // Applies to text fields under any rule, before the rule's own test. The reasons returned here
    // are sentence endings that Apply puts after the setting's name and value.
    if (HasControlCharacter(value)) return "holds a control character";
    switch (field.rule) {
    case TextRule::any: return {};
    case TextRule::serverAddress:
        // Must stay ahead of the back() call below, which needs a non-empty value.
        if (!IsAbsoluteHttpUrl(value)) return "is no absolute http:// or https:// address";
        if (value.find_first_of("?#") != std::string::npos) return "must not hold a query or fragment";
        if (value.back() == '/') return "must not end with \"/\" (paths are appended to it)";
        return {};
    case TextRule::host:
        // Keeps out a scheme's slashes, a path, a query and a user part, while the colon before a
        // port is allowed. An empty value passes.
        if (value.find_first_of("/ ?#@\\") != std::string::npos) return "must be a host name with an optional :port";
        return {};
    case TextRule::plainHostName:
        if (!IsPlainHostName(value)) return "must be a plain host name (letters, digits, '-' and '.', no scheme, port or path)";
        return {};
    case TextRule::providerMode:
        if (value != "simulated" && value != "oauth") return "must be simulated or oauth";
        return {};
    case TextRule::issuer:
        // Unlike the server address, an issuer may be left empty and may end with "/".
        if (value.empty()) return {};
        if (!IsAbsoluteHttpUrl(value)) return "is no absolute http:// or https:// address";
        if (value.find_first_of("?#") != std::string::npos) return "must not hold a query or fragment";
        return {};
    case TextRule::adAppKey:
        if (value.empty()) return {};
        if (value.size() != 8 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return "must be 8 hexadecimal characters, or empty";
        return {};
    case TextRule::logLevel:
        if (!ParseLogLevel(value)) return "must be debug, info, warning or error";
        return {};
    case TextRule::videoPlayer:
        if (value != "mpv" && value != "simulated") return "must be mpv or simulated";
        return {};
    case TextRule::playerWord:
        // The empty test is separate because find_first_not_of finds nothing wrong in an empty
        // string.
        if (value.empty() || value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-,") != std::string::npos)
            return "must be a player value of lower-case letters, digits, '-' and ','";
        return {};
    case TextRule::program:
        // Run by the player without a shell: a plain name or an absolute path, never options.
        if (value.empty() || value.front() == '-' || value.find_first_of(",=") != std::string::npos ||
            (value.find('/') != std::string::npos && value.front() != '/'))
            return "must be a program name or an absolute path (without ',' or '=')";
        return {};
    }
    // Each rule returns above. A rule added to TextRule without a case would end here and accept
    // the value.
    return {};
}

// Used for text values in messages. Only Text can mark a field as secret, so Apply quotes flag and
// number values directly.
std::string Shown(const Field& field, const std::string& value) {
    return field.secret ? std::string("(secret)") : "\"" + value + "\"";
}

std::string KnownNames() {
    std::string out;
    for (const Field& f : Fields()) {
        if (!out.empty()) out += ", ";
        out += f.name;
    }
    return out;
}

}  // namespace

std::vector<std::string> AppConfigFile::FieldNames() {
    std::vector<std::string> names;
    for (const Field& f : Fields()) names.push_back(f.name);
    return names;
}

std::vector<std::string> AppConfigFile::SecretValues(const AppConfig& config) {
    std::vector<std::string> values;
    // Empty secrets are left out: a caller that searches output for these values would find an
    // empty one everywhere.
    for (const Field& f : Fields())
        if (f.secret && f.text && !(config.*f.text).empty()) values.push_back(config.*f.text);
    return values;
}

// Each branch checks the value fully before its one assignment, which is what leaves config
// untouched on failure. error may be null when the caller needs no message.
bool AppConfigFile::Apply(AppConfig& config, const std::string& name, const std::string& value, std::string* error) {
    const Field* field = FindField(name);
    if (!field) {
        if (error) *error = "unknown setting \"" + name + "\" (known: " + KnownNames() + ")";
        return false;
    }
    if (field->kind == FieldKind::flag) {
        if (value != "true" && value != "false") {
            if (error) *error = "setting \"" + name + "\" takes true or false, not \"" + value + "\"";
            return false;
        }
        // The arrow binds tighter than ".*", so this reads as config.*(field->flag): the table
        // entry picks the member to set.
        config.*field->flag = value == "true";
        return true;
    }
    if (field->kind == FieldKind::number) {
        std::optional<float> number = ParseDecimal(value);
        // The missing-value test comes first because the others dereference number. For a whole
        // field such as oauthRedirectPort, "443.5" is within the limits but differs from its
        // floor, 443, and is refused.
        if (!number || *number < field->min || *number > field->max || (field->whole && *number != std::floor(*number))) {
            if (error)
                *error = "setting \"" + name + "\" takes " + (field->whole ? "a whole number" : "a number") + " from " + ShortNumber(field->min) + " to " +
                         ShortNumber(field->max) + ", not \"" + value + "\"";
            return false;
        }
        config.*field->number = *number;
        return true;
    }
    // An empty reason means the value was accepted.
    if (std::string why = CheckText(*field, value); !why.empty()) {
        if (error) *error = "setting \"" + name + "\" " + Shown(*field, value) + " " + why;
        return false;
    }
    config.*field->text = value;
    return true;
}

AppConfigLoadResult AppConfigFile::Parse(const std::string& text, const std::string& origin) {
    // The last argument turns exceptions off, so malformed text gives a discarded value, tested on
    // the next line.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) return {std::nullopt, origin + ": not valid JSON"};
    if (!document.is_object()) return {std::nullopt, origin + ": must hold one JSON object of settings"};
    // Starts from the defaults, so a setting the file leaves out keeps its default.
    AppConfig config;
    for (const auto& [name, value] : document.items()) {
        // Members starting with "_" are comments for people editing the file.
        if (!name.empty() && name.front() == '_') continue;
        const Field* field = FindField(name);
        if (!field) return {std::nullopt, origin + ": unknown setting \"" + name + "\" (known: " + KnownNames() + ")"};
        std::string textValue;
        if (field->kind == FieldKind::flag) {
            if (!value.is_boolean()) return {std::nullopt, origin + ": setting \"" + name + "\" must be true or false"};
            // Goes back to text so that Apply stays the one place that stores flags.
            textValue = value.get<bool>() ? "true" : "false";
        } else if (field->kind == FieldKind::number) {
            if (!value.is_number())
                return {std::nullopt, origin + ": setting \"" + name + "\" must be a JSON number"};
            // Checked as a double, before narrowing. As a float, 65535.001 would round to 65535
            // and pass as a valid whole port; here it is over the limit and refused.
            double number = value.get<double>();
            if (!(number >= field->min && number <= field->max) || (field->whole && number != std::floor(number)))
                return {std::nullopt, origin + ": setting \"" + name + "\" takes " + (field->whole ? "a whole number" : "a number") + " from " +
                                          ShortNumber(field->min) + " to " + ShortNumber(field->max) + ", not " +
                                          value.dump()};
            config.*field->number = static_cast<float>(number);
            // Already stored, so Apply is skipped; the number never takes the text form that
            // ParseDecimal reads.
            continue;
        } else {
            if (!value.is_string()) return {std::nullopt, origin + ": setting \"" + name + "\" must be a JSON string"};
            textValue = value.get<std::string>();
        }
        std::string error;
        // Members before this one are already set in the local config, but it is dropped on
        // return, so callers never see a half-applied file.
        if (!Apply(config, name, textValue, &error)) return {std::nullopt, origin + ": " + error};
    }
    return {config, {}};
}

// Uses the path as the origin in Parse's messages. An empty file opens normally and then fails in
// Parse as invalid JSON.
AppConfigLoadResult AppConfigFile::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, "cannot read the settings file " + path};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return {std::nullopt, "cannot read the settings file " + path};
    return Parse(text.str(), path);
}
