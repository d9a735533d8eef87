#pragma once

// What a simulated outside service shows over the app (a placement, an ad) and how
// the user closes it. On a phone the services draw their own screens; on the desktop
// the scene's overlay reads this and its close button calls Close. Frame thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>

struct ShownServiceContent {
    std::string service; // "offerwall" or "ads"
    std::string title;   // the placement's name or the ad's kind
};

class ServiceSurface {
public:
    // Shows content; whatever was shown before is closed first.
    void Show(ShownServiceContent content, std::function<void()> onClose)
    {
        Close();
        current = std::move(content);
        closeHandler = std::move(onClose);
    }

    // The user closes the content; its service hears of it.
    void Close()
    {
        if (!current)
            return;
        current.reset();
        auto handler = std::exchange(closeHandler, {});
        if (handler)
            handler();
    }

    const std::optional<ShownServiceContent>& Current() const { return current; }

private:
    std::optional<ShownServiceContent> current;
    std::function<void()> closeHandler;
};
