/*
 * Checks a text cipher that writes each UTF-16 unit as the decimal number unit + salt + index,
 * joined by "x", where the salt is the sum of the key's UTF-16 units. Utf16Sum and Piece compute
 * expected values apart from the code under test, so payloads can be built by hand, malformed ones
 * included. Tables cover the decoding rules and the conversion to UTF-8, and round trips cover
 * both directions. The static key in EncDec is shared state, so the test that sets it clears it
 * again.
 */
#include "app/account/EncDec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Eleven characters, Arabic and Latin mixed, so the salt counts UTF-16 units
// rather than UTF-8 bytes. Test data only.
const std::string testKey = "مفتاحTest42";

int32_t Utf16Sum(const std::u16string& text)
{
    int32_t sum = 0;
    for (char16_t unit : text) {
        sum += unit;
    }
    return sum;
}

// Repeats the text of testKey as a UTF-16 literal, so both must be changed together. The sum is
// 7940 for the Arabic letters, 416 for "Test" and 102 for "42", 8458 in all.
const int32_t testSalt = Utf16Sum(u"مفتاحTest42");

std::string Piece(int64_t number)
{
    return std::to_string(number);
}

} // namespace

TEST(EncDecTest, SaltIsTheSumOfUtf16CodeUnits)
{
    EXPECT_EQ(EncDec::SaltKey(testKey), testSalt);
    EXPECT_EQ(EncDec::SaltKey(""), 0);
    // A character outside the basic plane counts as its two surrogates.
    EXPECT_EQ(EncDec::SaltKey("\xF0\x9F\x98\x80"), 0xD83D + 0xDE00);
}

TEST(EncDecTest, KeysWithTheSameSumDecodeAlike)
{
    // The salt of "ab" is 97 + 98 = 195 and that of "`c" is 96 + 99 = 195, so "{" is written as
    // 123 + 195 + 0 = 318 under either key.
    const std::string payload = EncDec::Encrypt("{\"a\":1}", "ab");
    // 'a' + 'b' == '`' + 'c'
    auto decoded = EncDec::Decrypt(payload, "`c");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded.text, "{\"a\":1}");
}

TEST(EncDecTest, ArgumentLessOperationsUseTheConfiguredKey)
{
    EncDec::encryptionKey = testKey;
    EXPECT_EQ(EncDec::SaltKey(), testSalt);
    auto decoded = EncDec::Decrypt(EncDec::Encrypt("{}", testKey));
    // The static key outlives this test, so it is cleared before the ASSERT, which leaves the
    // function when it fails.
    EncDec::encryptionKey.clear();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded.text, "{}");
}

TEST(EncDecTest, DecryptFollowsThePieceRules)
{
    // Held in 64 bits because -2147483648 minus the salt does not fit in 32.
    const int64_t s = testSalt;
    struct Case {
        std::string name;
        std::string payload;
        std::optional<std::u16string> expected; // nullopt: must fail
    };
    // What is left after subtracting salt and index is cut to 16 bits: in the U+FFFF row the
    // second piece is s, and s - s - 1 = -1 becomes 0xFFFF. The range check goes by value, not by
    // digit count, hence the rows with leading zeros.
    const std::vector<Case> cases = {
        {"empty text is one empty piece", "", std::nullopt},
        {"trailing separator", Piece(s + 65) + "x", std::nullopt},
        {"leading separator", "x" + Piece(s + 65), std::nullopt},
        {"double separator", Piece(s + 65) + "xx" + Piece(s + 66 + 2), std::nullopt},
        {"upper-case X is no separator", Piece(s + 65) + "X" + Piece(s + 66 + 1), std::nullopt},
        {"letters in a piece", Piece(s + 65) + "a", std::nullopt},
        {"sign without digits", "+", std::nullopt},
        {"space between sign and digits", "- " + Piece(s), std::nullopt},
        {"space inside digits", "1 2", std::nullopt},
        {"2^31 is out of range", "2147483648", std::nullopt},
        {"far out of range", "99999999999999999999", std::nullopt},
        {"below the 32-bit range", "-2147483649", std::nullopt},
        {"non-ASCII digit", "\xD9\xA1", std::nullopt},
        {"plain pieces", Piece(s + 123) + "x" + Piece(s + 34 + 1), u"{\""},
        {"leading zeros change nothing", "0" + Piece(s + 100), u"d"},
        {"many leading zeros", "000000000000000000" + Piece(s + 100), u"d"},
        {"explicit plus sign", "+" + Piece(s + 65), u"A"},
        {"white space around digits", " \t" + Piece(s + 65) + " \n", u"A"},
        {"one below salt plus index gives U+FFFF", Piece(s + 65) + "x" + Piece(s + 1 - 1), u"A\uFFFF"},
        {"negative number wraps to a high unit", "-1", std::u16string(1, static_cast<char16_t>((-1 - s) & 0xFFFF))},
        {"largest 32-bit number", "2147483647", std::u16string(1, static_cast<char16_t>((2147483647 - s) & 0xFFFF))},
        {"smallest 32-bit number", "-2147483648", std::u16string(1, static_cast<char16_t>((-2147483648LL - s) & 0xFFFF))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares units because some results are lone surrogates: "-1" gives (-1 - 8458) & 0xFFFF
        // = 0xDEF5, which the conversion to UTF-8 would replace.
        auto result = EncDec::DecryptUnits(c.payload, testKey);
        if (!c.expected) {
            EXPECT_FALSE(result);
            EXPECT_EQ(result.error, "Message Decryption Exception");
            auto text = EncDec::Decrypt(c.payload, testKey);
            EXPECT_FALSE(text);
            EXPECT_EQ(text.error, "Message Decryption Exception");
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result.units, *c.expected);
        }
    }
}

TEST(EncDecTest, DecodedTextBecomesUtf8AndLoneSurrogatesBecomeReplacement)
{
    const int64_t s = testSalt;
    struct Case {
        std::string name;
        std::vector<int64_t> units;
        std::string utf8;
    };
    // The NUL row passes its length, since a plain C string would end at the zero byte.
    const std::vector<Case> cases = {
        {"Arabic letters", {0x0645, 0x0631}, "\xD9\x85\xD8\xB1"},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", {0xD83D, 0x41}, "\xEF\xBF\xBD" "A"},
        {"lone low surrogate", {0xDE00}, "\xEF\xBF\xBD"},
        {"reversed pair", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"NUL survives", {0x41, 0x00, 0x42}, std::string("A\0B", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string payload;
        for (size_t i = 0; i < c.units.size(); ++i) {
            // Built by hand because UTF-8 input cannot carry a lone surrogate. The separator goes
            // before each piece but the first, as a trailing one is refused.
            payload += (i ? "x" : "") + Piece(c.units[i] + s + static_cast<int64_t>(i));
        }
        auto result = EncDec::Decrypt(payload, testKey);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result.text, c.utf8);
    }
}

// Pins the exact output; a round trip would still pass if both directions changed in the same way.
TEST(EncDecTest, EncryptMatchesTheDocumentedExample)
{
    // "{" then "\"": 123 + S, then 34 + S + 1.
    EXPECT_EQ(EncDec::Encrypt("{\"", testKey), Piece(123 + testSalt) + "x" + Piece(34 + testSalt + 1));
}

TEST(EncDecTest, RoundTripOverEveryUtf16CodeUnit)
{
    // Chunks keep each payload modest; the index keeps growing inside a chunk.
    constexpr uint32_t chunk = 4096;
    // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and the loop would
    // not end.
    for (uint32_t start = 0; start <= 0xFFFF; start += chunk) {
        std::u16string units;
        for (uint32_t unit = start; unit < start + chunk && unit <= 0xFFFF; ++unit) {
            units.push_back(static_cast<char16_t>(unit));
        }
        auto decoded = EncDec::DecryptUnits(EncDec::EncryptUnits(units, testKey), testKey);
        ASSERT_TRUE(decoded) << "chunk at " << start;
        ASSERT_EQ(*decoded.units, units) << "chunk at " << start;
    }
}

TEST(EncDecTest, Utf8RoundTripKeepsEveryCharacter)
{
    // Every scalar value of the basic plane plus a sample of the others.
    std::string text;
    // Encodes by hand, six bits to each continuation byte: U+0645 gives 0xC0 | 0x19 = 0xD9, then
    // 0x80 | 0x05 = 0x85.
    auto append = [&text](char32_t c) {
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (c >> 18)));
            text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            append(c);
        }
    }
    // The step of 257 changes both low bytes. It stops at 0x10FFF0, so the last code point is
    // appended separately.
    for (char32_t c = 0x10000; c <= 0x10FFFF; c += 0x101) {
        append(c);
    }
    append(0x10FFFF);
    auto decoded = EncDec::Decrypt(EncDec::Encrypt(text, testKey), testKey);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded.text, text);
}

// The literals are split before "b" and "c" because these are hex digits and would be read as part
// of the escape in front of them.
TEST(EncDecTest, InvalidUtf8IsEncodedAsReplacementCharacters)
{
    // A stray continuation byte, a truncated sequence and an encoded surrogate (whose
    // three bytes are each a maximal ill-formed part, as the usual decoders count them).
    auto decoded = EncDec::Decrypt(EncDec::Encrypt("a\x80" "b\xE2\x82" "c\xED\xA0\x80", testKey), testKey);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded.text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
