#include "platform/services/SimulatedPushMessaging.h"

#include "platform/system/Trace.h"

#include <nlohmann/json.hpp>

SimulatedPushMessaging::SimulatedPushMessaging(ITrace* trace) : trace(trace) {}

void SimulatedPushMessaging::ReceiveToken(std::string token) { pending.emplace_back(std::move(token)); }

void SimulatedPushMessaging::ReceiveMessage(PushMessage message) { pending.emplace_back(std::move(message)); }

bool SimulatedPushMessaging::CanDeliver(const Arrival& arrival) const {
    return std::holds_alternative<std::string>(arrival) ? tokenReceived.Count() > 0 : messageReceived.Count() > 0;
}

bool SimulatedPushMessaging::HasPendingCompletions() const { return !pending.empty() && CanDeliver(pending.front()); }

void SimulatedPushMessaging::DeliverCompletions() {
    // Only what waited before this call: a handler's own arrivals go next time.
    std::size_t count = pending.size();
    // Subscribers are counted again for each entry, because a handler may change them. With a
    // message in front of a token and only token subscribers, the loop stops at once and both
    // wait.
    while (count-- > 0 && !pending.empty() && CanDeliver(pending.front())) {
        // Taken off the queue before raising, so arrivals added by a handler cannot disturb it.
        Arrival arrival = std::move(pending.front());
        pending.pop_front();
        if (auto* token = std::get_if<std::string>(&arrival)) {
            if (trace) trace->Record("push", {{"event", "token"}});
            tokenReceived.Raise(*this, *token);
            continue;
        }
        const PushMessage& message = std::get<PushMessage>(arrival);
        if (trace) {
            nlohmann::json keys = nlohmann::json::array();
            for (const auto& [key, value] : message.data) keys.push_back(key);
            nlohmann::json fields = {{"event", "message"}, {"dataKeys", keys}};
            // Null marks a message without a notification, distinct from an empty title.
            fields["title"] = message.notification ? nlohmann::json(message.notification->title) : nlohmann::json(nullptr);
            fields["body"] = message.notification ? nlohmann::json(message.notification->body) : nlohmann::json(nullptr);
            trace->Record("push", fields);
        }
        messageReceived.Raise(*this, message);
    }
}
