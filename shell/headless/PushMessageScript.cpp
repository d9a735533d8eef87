/*
 * Checks a JSON text strictly and fills a PushMessage from it. Parse bounds the size, parses
 * without exceptions and then walks the members of the object, handing the notification and the
 * data to their own readers. A failure puts its reason in the caller's error text, if one was
 * passed, and the half-filled message is dropped. An unknown member is a failure too, so a
 * misspelt name does not go unnoticed.
 */
#include "shell/headless/PushMessageScript.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Returns false so that a reader can report and leave in one statement; error may be null.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool ReadText(const Json& value, const std::string& name, std::string& out, std::string* error) {
    if (!value.is_string()) return Fail(error, "\"" + name + "\" must be a text");
    out = value.get<std::string>();
    return true;
}

// Chooses the field by member name and reads the text through one pointer, so a new text member
// needs a line in this chain and its name in the message below.
bool ReadNotification(const Json& value, PushNotification& out, std::string* error) {
    if (!value.is_object()) return Fail(error, "\"notification\" must be an object");
    for (const auto& [name, member] : value.items()) {
        std::string* target = name == "title"         ? &out.title
                              : name == "body"        ? &out.body
                              : name == "tag"         ? &out.tag
                              : name == "clickAction" ? &out.clickAction
                              : name == "sound"       ? &out.sound
                                                      : nullptr;
        if (!target) return Fail(error, "unknown member \"notification." + name + "\" (title, body, tag, clickAction, sound)");
        if (!ReadText(member, "notification." + name, *target, error)) return false;
    }
    return true;
}

// Unlike in the notification, any key is accepted; the values must be texts, so 5 has to be
// written "5".
bool ReadData(const Json& value, std::map<std::string, std::string>& out, std::string* error) {
    if (!value.is_object()) return Fail(error, "\"data\" must be an object of texts");
    for (const auto& [key, member] : value.items()) {
        if (!member.is_string()) return Fail(error, "data value \"" + key + "\" must be a text");
        out[key] = member.get<std::string>();
    }
    return true;
}

}  // namespace

std::optional<PushMessage> PushMessageScript::Parse(const std::string& text, std::string* error) {
    // Tested before parsing, so an oversized text costs no parse; exactly maxBytes still pass.
    if (text.size() > maxBytes) {
        Fail(error, "a push message of at most " + std::to_string(maxBytes) + " bytes");
        return std::nullopt;
    }
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test catches.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        Fail(error, "a push message as one JSON object");
        return std::nullopt;
    }
    PushMessage message;
    for (const auto& [name, value] : json.items()) {
        bool ok = true;
        if (name == "notification") {
            // Created before its members are read, so {} gives a notification that is present but
            // empty.
            message.notification.emplace();
            ok = ReadNotification(value, *message.notification, error);
        } else if (name == "data") {
            ok = ReadData(value, message.data, error);
        } else if (name == "timeToLive") {
            // 60 passes; 60.5, "60" and -1 do not. The integer test comes first because get would
            // throw on a text.
            ok = value.is_number_integer() && value.get<long long>() >= 0;
            if (ok) message.timeToLive = value.get<std::int64_t>();
            else Fail(error, "\"timeToLive\" must be whole seconds, not negative");
        } else if (name == "notificationOpened") {
            ok = value.is_boolean();
            if (ok) message.notificationOpened = value.get<bool>();
            else Fail(error, "\"notificationOpened\" must be true or false");
        } else {
            std::string* target = name == "from"               ? &message.from
                                  : name == "to"               ? &message.to
                                  : name == "messageId"        ? &message.messageId
                                  : name == "messageType"      ? &message.messageType
                                  : name == "priority"         ? &message.priority
                                  : name == "collapseKey"      ? &message.collapseKey
                                  : name == "error"            ? &message.error
                                  : name == "errorDescription" ? &message.errorDescription
                                  : name == "rawData"          ? &message.rawData
                                                               : nullptr;
            if (!target) {
                Fail(error, "unknown member \"" + name +
                                "\" (notification, data, from, to, messageId, messageType, priority, collapseKey, error, "
                                "errorDescription, timeToLive, rawData, notificationOpened)");
                return std::nullopt;
            }
            ok = ReadText(value, name, *target, error);
        }
        // The reason is already stored by whichever check failed.
        if (!ok) return std::nullopt;
    }
    return message;
}
