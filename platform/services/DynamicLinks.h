#pragma once

// Dynamic links as the app uses it: one event when the app was opened through a
// dynamic link, carrying the deep link inside it. Handlers run on the frame thread.

#include "platform/services/ServiceEvent.h"

#include <optional>
#include <string>

struct ReceivedDynamicLink {
    // The deep link's address; none when the link carried none.
    std::optional<std::string> url;
};

class IDynamicLinks {
public:
    virtual ~IDynamicLinks() = default;

    ServiceEvent<IDynamicLinks&, const ReceivedDynamicLink&> dynamicLinkReceived;
};
