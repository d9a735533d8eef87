#include "platform/system/DesktopSystem.h"

#include "platform/http/Url.h"
#include "platform/system/Log.h"

const char* ScreenOrientationName(ScreenOrientation orientation)
{
    switch (orientation) {
    case ScreenOrientation::portrait:
        return "portrait";
    case ScreenOrientation::landscapeLeft:
        return "landscapeLeft";
    }
    return "?";
}

DesktopSystem::DesktopSystem(ITrace* traceTarget, std::function<double()> clockFunction)
    : trace(traceTarget)
    , clock(std::move(clockFunction))
    , start(std::chrono::steady_clock::now())
{
}

double DesktopSystem::Now() const
{
    return clock ? clock() : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DesktopSystem::Record(std::string_view kind, const nlohmann::json& fields)
{
    if (trace)
        trace->Record(kind, fields);
}

void DesktopSystem::ShowToast(const std::string& text)
{
    currentToast = ShownToast { text, Now() };
    Record("toast", { { "text", text } });
    // A toast is a live region: a screen reader speaks it.
    Record("announce", { { "source", "toast" }, { "text", text } });
    LogInfo("Toast: " + text);
}

void DesktopSystem::Share(const std::string& text, const std::string& subject)
{
    Record("share", { { "text", text }, { "subject", subject } });
    LogInfo("Share: " + subject);
}

bool DesktopSystem::SetClipboard(const std::string& text)
{
    if (!clipboardWorks) {
        Record("clipboard", { { "op", "set" }, { "text", text }, { "ok", false } });
        LogWarning("Clipboard refused the text");
        return false;
    }
    clipboard = text;
    Record("clipboard", { { "op", "set" }, { "text", text }, { "ok", true } });
    LogInfo("Clipboard set");
    return true;
}

std::string DesktopSystem::GetClipboard()
{
    Record("clipboard", { { "op", "get" } });
    return clipboard;
}

bool DesktopSystem::IsAllowedUrl(const std::string& url)
{
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    const std::string scheme = UrlScheme(url);
    if (scheme == "https")
        return IsAbsoluteHttpUrl(url);
    return scheme == "whatsapp" || scheme == "fb-messenger";
}

bool DesktopSystem::OpenURL(const std::string& url)
{
    if (!IsAllowedUrl(url)) {
        const std::string scheme = UrlScheme(url);
        Record("open_url", { { "url", url }, { "opened", false } });
        LogWarning("Refused to open an address with scheme \"" + (scheme.empty() ? std::string("(none)") : scheme) + "\"");
        return false;
    }
    lastOpenedUrl = url;
    Record("open_url", { { "url", url }, { "opened", true } });
    LogInfo("Open address: " + url);
    return true;
}

void DesktopSystem::Quit()
{
    quitRequested = true;
    Record("quit", nlohmann::json::object());
    LogInfo("Quit requested");
}

void DesktopSystem::SetOrientation(ScreenOrientation newOrientation)
{
    orientation = newOrientation;
    Record("orientation", { { "orientation", ScreenOrientationName(newOrientation) } });
    LogInfo(std::string("Orientation: ") + ScreenOrientationName(newOrientation));
}
