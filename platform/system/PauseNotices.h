#pragma once

// Pause and resume notices of the app (on a phone the app going to the background and
// back; on the desktop the window's minimise and restore). Handlers run on the frame
// thread, once per change: pausing a paused app raises nothing.

#include "platform/services/ServiceEvent.h"

class PauseNotices {
public:
    ServiceSubscription Subscribe(ServiceEvent<bool>::Handler handler) { return changed.Subscribe(std::move(handler)); }
    bool Unsubscribe(ServiceSubscription token) { return changed.Unsubscribe(token); }

    // Raises the notice when the state changes; false when it was already so.
    bool SetPaused(bool value)
    {
        if (value == paused)
            return false;
        paused = value;
        changed.Raise(paused);
        return true;
    }
    bool IsPaused() const { return paused; }
    std::size_t Subscribers() const { return changed.Count(); }

private:
    ServiceEvent<bool> changed;
    bool paused = false;
};
