#pragma once
// The system services with the desktop's real clipboard: copies and pastes go through
// SDL (once the window has opened SDL's video) as well as through the wrapped system,
// which keeps recording them. Everything else is the wrapped system's.

#include "platform/system/System.h"

class SdlClipboardSystem final : public ISystem {
public:
    explicit SdlClipboardSystem(ISystem& inner) : inner(inner) {}

    void ShowToast(const std::string& text) override { inner.ShowToast(text); }
    void Share(const std::string& text, const std::string& subject) override { inner.Share(text, subject); }
    bool SetClipboard(const std::string& text) override;
    std::string GetClipboard() override;
    bool OpenURL(const std::string& url) override { return inner.OpenURL(url); }
    void Quit() override { inner.Quit(); }
    void SetOrientation(ScreenOrientation orientation) override { inner.SetOrientation(orientation); }
    ScreenOrientation Orientation() const override { return inner.Orientation(); }
    bool IsMobilePlatform() const override { return inner.IsMobilePlatform(); }
    // The window raises the wrapped system's notices; the app must hear those.
    PauseNotices& Pausing() override { return inner.Pausing(); }

private:
    ISystem& inner;
};
