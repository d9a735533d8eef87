#pragma once
// How the app's window runs (see RunWindow in AppWindow.h).

#include <functional>
#include <string>

class AppWindow;

struct WindowOptions {
    // Pixels per logical unit; the portrait screen is 360 × 640 units. A window taller
    // than the display's usable area opens at the largest scale that fits.
    float scale = 2;
    float logicalWidth = 360;
    float logicalHeight = 640;
    std::string title = "College";
    // The clock DesktopSystem stamps its toasts with (the same function it was given).
    // Empty: a toast's two seconds start when the window first draws it.
    std::function<double()> toastClock;
    // True while outside work will hand completions to the frame loop (HTTP requests in
    // flight, pictures queued); the window then polls at frame rate instead of sleeping.
    std::function<bool()> busy;
    // Called on every turn of the loop once the window's events are read: work the frame
    // thread serves for others (the accessibility bus). True when it queued input for the
    // app, so a frame runs.
    std::function<bool()> pump;
    // Called after every frame the window runs (the host notes screen changes).
    std::function<void()> afterFrame;
    // Called after every turn of the loop (scripts and tests drive the window with it);
    // returning false closes the window.
    std::function<bool(AppWindow&)> onTurn;
    // Called when the window is hidden or minimised (the host writes out its settings).
    std::function<void()> onHidden;
    // Closes the window after this many seconds of wall time; 0: no limit.
    double maxSeconds = 0;
    // Where the window should not open (tests under a private X server): hidden.
    bool hidden = false;
};
