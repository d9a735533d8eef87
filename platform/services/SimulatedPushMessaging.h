#pragma once

// Push messaging for the desktop: tokens and messages come from the script and
// reach the app at the next DeliverCompletions (the shell pumps it every frame).
// What arrives before anyone subscribed waits for the first subscriber, as the
// real service keeps the token and the messages that opened the app; with no
// subscriber nothing is pending, so an off-mobile run is never busy with them.
// Every delivery is traced ("push"): that a token arrived, never its value; a
// message's title, body and data keys.

#include "platform/services/PushMessaging.h"

#include <deque>
#include <string>
#include <variant>

class ITrace;

class SimulatedPushMessaging final : public IPushMessaging {
public:
    explicit SimulatedPushMessaging(ITrace* trace);

    void ReceiveToken(std::string token);
    void ReceiveMessage(PushMessage message);

    // Hands what arrived to the subscribers, oldest first; an event of a kind
    // nobody subscribed to waits, and so does everything after it.
    void DeliverCompletions();
    bool HasPendingCompletions() const;

private:
    using Arrival = std::variant<std::string, PushMessage>;
    bool CanDeliver(const Arrival& arrival) const;

    ITrace* trace;
    std::deque<Arrival> pending;
};
