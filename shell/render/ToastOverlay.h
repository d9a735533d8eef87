#pragma once
// The system toast as the desktop shows it: one line near the bottom of the screen,
// fully shown for two seconds, then fading out. It reads the toast the desktop system
// holds (DesktopSystem::CurrentToast); the app never draws it itself.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class DesktopSystem;

struct ToastLook {
    std::string text;
    float opacity = 0;  // 0 to 1
    friend bool operator==(const ToastLook&, const ToastLook&) = default;
};

class ToastOverlay {
public:
    static constexpr double holdSeconds = 2.0;
    static constexpr double fadeSeconds = 0.35;

    // clock: the seconds the system stamps its toasts with. Without one, a toast's time
    // starts when this overlay first sees it (right for a window that draws every change).
    explicit ToastOverlay(const DesktopSystem* system = nullptr, std::function<double()> clock = {});

    // How the toast looks now; none when nothing is shown.
    std::optional<ToastLook> Look();
    // Seconds until the look changes next (the fade's start, or the next fade step);
    // none while nothing will change.
    std::optional<double> NextChangeIn();

private:
    double Age();

    const DesktopSystem* system;
    std::function<double()> clock;
    // First-seen stamping when no clock is given.
    std::string seenText;
    double seenShownAt = -1;
    std::chrono::steady_clock::time_point seenAt;
};
