#pragma once

#include <string>
#include <string_view>

// True for "http://host..." or "https://host..." (scheme in any case) with a
// non-empty host. Addresses holding spaces or control characters are refused,
// so nothing built from outside text can smuggle a header into a request line.
bool IsAbsoluteHttpUrl(std::string_view url);

// Lower-cased scheme of an address ("https" for "HTTPS://x"), or empty when the
// text does not start with a well-formed scheme followed by ':'.
std::string UrlScheme(std::string_view url);

// Percent-encodes everything except the unreserved characters A-Z a-z 0-9 - . _ ~
// (upper-case hex), so plain ids pass unchanged.
std::string PercentEncodePathSegment(std::string_view text);

// Encoding of a name or value of an application/x-www-form-urlencoded body.
// Spaces become %20 rather than '+': every form decoder reads that the same way.
std::string PercentEncodeFormComponent(std::string_view text);

// Reverses percent-encoding; '+' becomes a space when plusAsSpace is set (form
// bodies). Malformed escapes are kept as they stand.
std::string PercentDecode(std::string_view text, bool plusAsSpace);
