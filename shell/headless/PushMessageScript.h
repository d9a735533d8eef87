#pragma once
// The push-message script command's JSON: the message as the simulated push service
// delivers it. Members: "notification" {title, body, tag, clickAction, sound}, "data" (an
// object of text values), the texts "from", "to", "messageId", "messageType", "priority",
// "collapseKey", "error", "errorDescription", "rawData", "timeToLive" (whole seconds, not
// negative) and "notificationOpened" (true or false). Anything else, or more than 4 KiB,
// is refused with the reason.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/services/PushMessaging.h"

class PushMessageScript {
public:
    static constexpr std::size_t maxBytes = 4096;

    static std::optional<PushMessage> Parse(const std::string& json, std::string* error);
};
