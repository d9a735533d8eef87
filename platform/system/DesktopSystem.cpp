/*
 * Holds the app's view of the system (toast, clipboard, last opened address, orientation, quit
 * request) in memory and reports calls to an optional trace, and for the most part to the log.
 * State is set before it is recorded. Addresses pass one filter, IsAllowedUrl, before OpenURL
 * accepts them.
 */
#include "platform/system/DesktopSystem.h"

#include "platform/http/Url.h"
#include "platform/system/Log.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <string_view>

const char* ScreenOrientationName(ScreenOrientation orientation)
{
    switch (orientation) {
    case ScreenOrientation::portrait:
        return "portrait";
    case ScreenOrientation::landscapeLeft:
        return "landscapeLeft";
    }
    // Reached only by a value outside the listed orientations.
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
    // A supplied clock wins; otherwise this is seconds since construction, on a steady clock that
    // changes to the system time do not move.
    return clock ? clock() : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DesktopSystem::Record(std::string_view kind, const nlohmann::json& fields)
{
    if (trace)
        trace->Record(kind, fields);
}

void DesktopSystem::ShowToast(const std::string& text)
{
    // Replaces the toast before it, stamped on the same clock that Now() reports.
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
    // A refusal leaves the earlier clipboard text in place, so a later GetClipboard still returns
    // it.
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
    // Only the fact of the read is traced, not the text.
    Record("clipboard", { { "op", "get" } });
    return clipboard;
}

namespace {

bool IsControl(unsigned char c)
{
    // Bytes from 0x80 up, as in UTF-8 text, do not count as control characters.
    return c < 0x20 || c == 0x7F;
}

// The host part must name a host and nothing else: no user info (which a
// browser shows as if it were the host) and no control characters hidden in
// percent escapes.
bool IsPlainAuthority(std::string_view url)
{
    const auto start = url.find("://");
    // An address without "://" has no host part to check; the scheme test in IsAllowedUrl decides
    // on it.
    if (start == std::string_view::npos)
        return true;
    std::string_view authority = url.substr(start + 3);
    // Cut at the first '/', '?' or '#', so an '@' in a path or query is no reason to refuse.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return false;
    for (size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] != '%')
            continue;
        // For a '%' at the very end this starts at the text's end, which substr allows; the empty
        // result is then refused as an incomplete escape.
        const std::string_view hex = authority.substr(i + 1, 2);
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0]))
            || !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return false;
        if (IsControl(static_cast<unsigned char>(std::stoi(std::string(hex), nullptr, 16))))
            return false;
    }
    return true;
}

} // namespace

bool DesktopSystem::IsAllowedUrl(const std::string& url)
{
    // The whole address is checked for raw control characters; escaped ones are looked for in the
    // host part only.
    for (const char ch : url) {
        if (IsControl(static_cast<unsigned char>(ch)))
            return false;
    }
    if (!IsPlainAuthority(url))
        return false;
    const std::string scheme = UrlScheme(url);
    // Plain http is not in the list and is refused, even when the address is otherwise well
    // formed.
    if (scheme == "https")
        return IsAbsoluteHttpUrl(url);
    return scheme == "whatsapp" || scheme == "fb-messenger";
}

bool DesktopSystem::OpenURL(const std::string& url)
{
    if (!IsAllowedUrl(url)) {
        const std::string scheme = UrlScheme(url);
        Record("open_url", { { "url", url }, { "opened", false } });
        // The log names only the scheme, while the trace gets the full address.
        LogWarning("Refused to open an address with scheme \"" + (scheme.empty() ? std::string("(none)") : scheme) + "\"");
        return false;
    }
    // Changed only for accepted addresses, so a refusal keeps the previous one.
    lastOpenedUrl = url;
    Record("open_url", { { "url", url }, { "opened", true } });
    LogInfo("Open address: " + url);
    return true;
}

void DesktopSystem::Quit()
{
    // Only a flag is raised; this call returns normally and ends nothing itself.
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
