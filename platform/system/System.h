#pragma once

// System services the app calls: toast, share sheet, clipboard, opening an
// address or app link, quitting, screen orientation, pause and resume notices.

#include "platform/system/PauseNotices.h"

#include <string>

enum class ScreenOrientation { portrait, landscapeLeft };

const char* ScreenOrientationName(ScreenOrientation orientation);

class ISystem {
public:
    virtual ~ISystem() = default;
    virtual void ShowToast(const std::string& text) = 0;
    virtual void Share(const std::string& text, const std::string& subject) = 0;
    // False when the text did not reach the clipboard.
    virtual bool SetClipboard(const std::string& text) = 0;
    virtual std::string GetClipboard() = 0;
    virtual bool OpenURL(const std::string& url) = 0;
    virtual void Quit() = 0;
    virtual void SetOrientation(ScreenOrientation orientation) = 0;
    virtual ScreenOrientation Orientation() const = 0;
    virtual bool IsMobilePlatform() const = 0;

    // The app's pause and resume notices; whoever runs the app raises them. A system that
    // wraps another hands out the wrapped one's, so both sides meet on the same notices.
    virtual PauseNotices& Pausing() { return pauseNotices; }

private:
    PauseNotices pauseNotices;
};
