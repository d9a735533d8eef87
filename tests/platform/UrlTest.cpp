/*
 * Pins down the URL helpers with tables and single calls: which strings count as absolute HTTP
 * addresses, how path segments and form components are percent-encoded, how decoding reverses
 * that, and how a scheme is read.
 */
#include "platform/http/Url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, RecognisesAbsoluteHttpAddresses)
{
    // A host is required even when a port or user name is present, so a bare :80 or user@ fails
    // while user@host passes.
    const struct {
        const char* url;
        bool absolute;
    } cases[] = {
        { "http://example.com", true },
        { "https://example.com/api/profile", true },
        { "HTTPS://Example.com/x", true },
        { "http://127.0.0.1:8080/api", true },
        { "http://[::1]:8080/", true },
        { "http://user@host/", true },
        { "https://host?x=1", true },
        { "https", false }, // the bare scheme the scene starts with
        { "https:", false },
        { "https://", false },
        { "http:///path", false },
        { "http://:80/", false },
        { "http://user@/", false },
        { "/api/profile", false },
        { "ftp://example.com/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "http:/example.com", false },
        { "http://exa mple.com/", false },
        { "http://host/a\r\nX-Injected: 1", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAbsoluteHttpUrl(c.url), c.absolute) << c.url;
}

TEST(Url, EncodesPathSegments)
{
    // The row with a zero byte passes a length, because a string built from the bare literal would
    // stop at it.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        { "42", "42" },
        { "abc-DEF_1.2~x", "abc-DEF_1.2~x" },
        { "a b", "a%20b" },
        { "a/b", "a%2Fb" },
        { "a?b#c", "a%3Fb%23c" },
        { "100%", "100%25" },
        { "..", ".." },
        { "\xd8\xb3", "%D8%B3" },
        { std::string("a\0b", 3), "a%00b" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncodePathSegment(c.in), c.out) << c.in;
}

TEST(Url, FormComponentsRoundTrip)
{
    const std::string text = "a+b c&d=e%\xd8\xb3\n";
    EXPECT_EQ(PercentEncodeFormComponent(text), "a%2Bb%20c%26d%3De%25%D8%B3%0A");
    EXPECT_EQ(PercentDecode(PercentEncodeFormComponent(text), true), text);
    // The flag turns + into a space; an escape cut short, such as %2, stays as it is.
    EXPECT_EQ(PercentDecode("a+b%2", true), "a b%2");
    EXPECT_EQ(PercentDecode("a+b%zz", false), "a+b%zz");
}

TEST(Url, ReadsSchemes)
{
    EXPECT_EQ(UrlScheme("WhatsApp://send?phone=1"), "whatsapp");
    EXPECT_EQ(UrlScheme("fb-messenger://user-thread/1"), "fb-messenger");
    EXPECT_EQ(UrlScheme("no scheme here"), "");
    EXPECT_EQ(UrlScheme(":x"), "");
    // A scheme has to begin with a letter.
    EXPECT_EQ(UrlScheme("1http://x"), "");
}

} // namespace
