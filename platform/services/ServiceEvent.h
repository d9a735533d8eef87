#pragma once

// An event of an outside service: handlers subscribe and get a token back to remove
// exactly that subscription. A handler may subscribe or unsubscribe while the event
// runs; the change counts from the next Raise.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

using ServiceSubscription = std::uint64_t;

template <typename... Args>
class ServiceEvent {
public:
    using Handler = std::function<void(Args...)>;

    ServiceSubscription Subscribe(Handler handler)
    {
        const ServiceSubscription token = ++lastToken;
        handlers.push_back({ token, std::move(handler) });
        return token;
    }

    // False when the token was not (or no longer) subscribed.
    bool Unsubscribe(ServiceSubscription token)
    {
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            if (it->first == token) {
                handlers.erase(it);
                return true;
            }
        }
        return false;
    }

    void Raise(Args... args) const
    {
        auto now = handlers;
        for (auto& [token, handler] : now)
            if (handler)
                handler(args...);
    }

    std::size_t Count() const { return handlers.size(); }

private:
    std::vector<std::pair<ServiceSubscription, Handler>> handlers;
    ServiceSubscription lastToken = 0;
};
