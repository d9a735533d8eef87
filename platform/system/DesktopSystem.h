#pragma once

// The system services on a desktop: nothing leaves the process. Every call is
// traced and logged; the shell draws the current toast and ends the run when
// a quit was asked for. Frame thread only.

#include "platform/system/System.h"
#include "platform/system/Trace.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct ShownToast {
    std::string text;
    double shownAt = 0; // seconds on the system's clock
};

class DesktopSystem final : public ISystem {
public:
    // trace may be null. clock gives the seconds toasts are stamped with; by
    // default the time since construction.
    explicit DesktopSystem(ITrace* trace, std::function<double()> clock = {});

    void ShowToast(const std::string& text) override;
    void Share(const std::string& text, const std::string& subject) override;
    // Fails while writes are set to fail (the script's "clipboard fail").
    bool SetClipboard(const std::string& text) override;
    std::string GetClipboard() override;
    // Accepts only https, whatsapp and fb-messenger addresses; it records the
    // address and never starts another program.
    bool OpenURL(const std::string& url) override;
    void Quit() override;
    void SetOrientation(ScreenOrientation orientation) override;
    ScreenOrientation Orientation() const override { return orientation; }
    // The desktop stands in for the phone unless told otherwise.
    bool IsMobilePlatform() const override { return mobilePlatform; }
    void SetMobilePlatform(bool value) { mobilePlatform = value; }
    void SetClipboardWorks(bool works) { clipboardWorks = works; }

    const std::optional<ShownToast>& CurrentToast() const { return currentToast; }
    bool QuitRequested() const { return quitRequested; }
    const std::string& LastOpenedUrl() const { return lastOpenedUrl; }
    // What the clipboard holds, without a trace record (for checks).
    const std::string& ClipboardText() const { return clipboard; }

    static bool IsAllowedUrl(const std::string& url);

private:
    double Now() const;
    void Record(std::string_view kind, const nlohmann::json& fields);

    ITrace* trace;
    std::function<double()> clock;
    std::chrono::steady_clock::time_point start;
    std::optional<ShownToast> currentToast;
    std::string clipboard;
    std::string lastOpenedUrl;
    ScreenOrientation orientation = ScreenOrientation::portrait;
    bool quitRequested = false;
    bool mobilePlatform = true;
    bool clipboardWorks = true;
};
