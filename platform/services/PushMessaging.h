#pragma once

// Push messaging as the app uses it: a token event when the service issues the
// device's push token, and a message event for every push message. Handlers run
// on the frame thread.

#include "platform/services/ServiceEvent.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct PushNotification {
    std::string title;
    std::string body;
    // Written to the log only.
    std::string tag;
    std::string clickAction;
    std::string sound;
};

struct PushMessage {
    // None: a data-only message.
    std::optional<PushNotification> notification;
    std::map<std::string, std::string> data;
    // Written to the log only.
    std::string from;
    std::string to;
    std::string messageId;
    std::string messageType;
    std::string priority;
    std::string collapseKey;
    std::string error;
    std::string errorDescription;
    std::int64_t timeToLive = 0;  // seconds
    std::string rawData;
    bool notificationOpened = false;
};

class IPushMessaging {
public:
    virtual ~IPushMessaging() = default;

    // The service issued a (new) push token for the device.
    ServiceEvent<IPushMessaging&, const std::string&> tokenReceived;
    ServiceEvent<IPushMessaging&, const PushMessage&> messageReceived;
};
