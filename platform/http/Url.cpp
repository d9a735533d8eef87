/*
 * Checks and transcodes address text byte by byte, without building a parsed address.
 * IsAbsoluteHttpUrl relies on UrlScheme for the part before the colon and then isolates the host
 * itself. Both public encoders share PercentEncode, and PercentDecode reverses it. Characters are
 * made unsigned before they reach the cctype functions, which are undefined for negative values.
 */
#include "platform/http/Url.h"

#include <cctype>

namespace {

bool IsUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string PercentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up skip isalnum, whose answer there depends on the locale, and are
        // escaped one by one: "é" in UTF-8 becomes %C3%A9.
        if (c < 0x80 && IsUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

// Gives -1 for anything but a hex digit, which is how PercentDecode spots a malformed escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string UrlScheme(std::string_view url)
{
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // Digits and + - . may not come first: "h2:" gives "h2", while "2h:" gives an empty
        // scheme.
        const bool ok = c < 0x80 && (std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')));
        if (!ok)
            return {};
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    return scheme;
}

bool IsAbsoluteHttpUrl(std::string_view url)
{
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    const std::string scheme = UrlScheme(url);
    if (scheme != "http" && scheme != "https")
        return false;
    // The scheme is as long as its source text, so this skips it and the colon.
    std::string_view rest = url.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//")
        return false;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // A bracketed IPv6 host holds colons itself, so it is handled before the port is cut off at
    // the first colon.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        return true;
    }
    host = host.substr(0, host.find(':'));
    return !host.empty();
}

std::string PercentEncodePathSegment(std::string_view text)
{
    return PercentEncode(text);
}

std::string PercentEncodeFormComponent(std::string_view text)
{
    return PercentEncode(text);
}

std::string PercentDecode(std::string_view text, bool plusAsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie within the text: "%41" gives "A", while "%4" and "%zz" pass through
        // unchanged. Output is not decoded again, so "%2541" gives "%41".
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}
