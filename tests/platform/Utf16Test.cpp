/*
 * Checks UTF-16 length counting and conversion to and from UTF-8, on well-formed text and on
 * malformed text, which must become U+FFFD rather than an error. One table serves both the counter
 * and the converter, so the two cannot drift apart unnoticed.
 */
#include "platform/text/Utf16.h"

#include <gtest/gtest.h>

namespace {

struct LengthCase {
    const char* label;
    std::string utf8;
    std::size_t units;
};

TEST(Utf16, CountsUnitsOfWellFormedAndMalformedText)
{
    // Malformed text counts one unit per replacement character: e2 82 is a valid start, so it
    // gives one and z another, 2 in all, while ed a0 80 gives one for every byte, 3.
    const LengthCase cases[] = {
        { "ascii", "hello", 5 },
        { "arabic letters count one each", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", 4 }, // سلام
        { "astral emoji counts two", "\xf0\x9f\x98\x80", 2 },
        { "mixed", "a\xd8\xb3\xf0\x9f\x98\x80", 4 },
        { "stray continuation byte", "a\x80" "b", 3 },
        { "truncated three-byte sequence keeps the next letter", "\xe2\x82z", 2 },
        { "encoded surrogate is ill-formed", "\xed\xa0\x80", 3 },
        { "overlong slash", "\xc0\xaf", 2 },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", 4 },
        { "empty", "", 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16Length(c.utf8), c.units) << c.label;
        EXPECT_EQ(Utf8ToUtf16(c.utf8).size(), c.units) << c.label;
    }
}

TEST(Utf16, RoundTripsWellFormedText)
{
    const std::string text = "Course \xd8\xaf\xd9\x88\xd8\xb1\xd8\xa9 \xf0\x9f\x8e\x93 \xe2\x82\xac";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_EQ(Utf8ToUtf16("\xf0\x9f\x98\x80"), (std::u16string { 0xD83D, 0xDE00 }));
    EXPECT_TRUE(IsValidUtf8(text));
}

TEST(Utf16, ReplacesMalformedInputInsteadOfFailing)
{
    const std::string replacement = "\xef\xbf\xbd";
    // 0xD800 has no low surrogate after it, so it alone is replaced and b survives.
    EXPECT_EQ(Utf16ToUtf8(std::u16string { u'a', 0xD800, u'b' }), "a" + replacement + "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string { 0xDC00 }), replacement);
    EXPECT_EQ(Utf16ToUtf8(std::u16string { 0xD83D }), replacement);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("x\xff")), "x" + replacement);
    EXPECT_FALSE(IsValidUtf8("x\xff"));
    EXPECT_FALSE(IsValidUtf8("\xe2\x82"));
}

} // namespace
