#pragma once

// Dynamic links for the desktop. The script either opens a whole dynamic link,
// which the simulation resolves as the real service would (its host must be the
// app's dynamic-link domain; the deep link is the value of its "link" parameter,
// taken as it stands), or hands over a deep link as given. Either reaches the app
// at the next DeliverCompletions; before anyone subscribed it waits, and nothing
// is pending without a subscriber. Every delivery is traced ("dynamic_link").

#include "platform/services/DynamicLinks.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>

class ITrace;

class SimulatedDynamicLinks final : public IDynamicLinks {
public:
    SimulatedDynamicLinks(std::string dynamicLinkDomain, ITrace* trace);

    // The deep link as given (none: an event without one).
    void ReceiveDeepLink(std::optional<std::string> url);
    // A whole dynamic link opened on the device. False, with the reason, when it is
    // no link of the app's domain: the app is not opened through it and nothing arrives.
    bool OpenLink(std::string_view link, std::string* why);

    // The deep link of a dynamic link of `domain`: none inside when it has no "link"
    // parameter; none at all (with why) when it is no dynamic link of that domain.
    static std::optional<ReceivedDynamicLink> Resolve(std::string_view link, std::string_view domain, std::string* why);

    void DeliverCompletions();
    bool HasPendingCompletions() const { return !pending.empty() && dynamicLinkReceived.Count() > 0; }

private:
    std::string domain;
    ITrace* trace;
    std::deque<ReceivedDynamicLink> pending;
};
