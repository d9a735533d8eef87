#include "shell/render/ToastOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/system/DesktopSystem.h"

ToastOverlay::ToastOverlay(const DesktopSystem* system, std::function<double()> clock)
    : system(system), clock(std::move(clock)) {}

double ToastOverlay::Age() {
    const auto& toast = system->CurrentToast();
    if (clock) return clock() - toast->shownAt;
    if (toast->text != seenText || toast->shownAt != seenShownAt) {
        seenText = toast->text;
        seenShownAt = toast->shownAt;
        seenAt = std::chrono::steady_clock::now();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - seenAt).count();
}

std::optional<ToastLook> ToastOverlay::Look() {
    if (!system || !system->CurrentToast()) return std::nullopt;
    double age = Age();
    // A toast stamped in the future (a clock mix-up) shows as new rather than never.
    if (age < 0) age = 0;
    if (age >= holdSeconds + fadeSeconds) return std::nullopt;
    float opacity = 1;
    if (age > holdSeconds) {
        opacity = static_cast<float>(1 - (age - holdSeconds) / fadeSeconds);
        // Steps of 1/32 are smooth to the eye and let an unchanged step skip a frame.
        opacity = std::ceil(opacity * 32) / 32;
    }
    return ToastLook{system->CurrentToast()->text, opacity};
}

std::optional<double> ToastOverlay::NextChangeIn() {
    if (!system || !system->CurrentToast()) return std::nullopt;
    double age = std::max(0.0, Age());
    if (age < holdSeconds) return holdSeconds - age;
    if (age < holdSeconds + fadeSeconds) return 1.0 / 60;
    return std::nullopt;
}
