/*
 * Checks how JSON response bodies are parsed and how single members are read from them as text or
 * as a 32-bit integer. Parsing yields an object or nothing, so callers deal with one kind of
 * failure. The member readers then work on that object and return an empty optional when there is
 * no usable value. Most of the work is in tables that pair an input with its exact result, with
 * number formats and range limits as the main concern.
 */
#include "platform/json/JsonReader.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonReader, ParsesOnlyObjects)
{
    // Valid JSON is not enough: the top level must be an object with nothing but whitespace around
    // it. Nesting is limited as well: 300 balanced arrays inside an object are refused although
    // the syntax is correct, and 100000 open brackets must fail without exhausting the stack.
    const struct {
        std::string body;
        bool object;
    } cases[] = {
        { R"({"message":"Success"})", true },
        { R"(  {"a":[1,{"b":null}]} )", true },
        { "{}", true },
        { "[1,2]", false },
        { "\"text\"", false },
        { "42", false },
        { "null", false },
        { "", false },
        { "{\"a\":", false },
        { "<html>500</html>", false },
        { "{\"a\":1} trailing", false },
        { "{\"a\":\"\xff\"}", false }, // not UTF-8
        { std::string(100000, '['), false },
        { "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}", false },
        { "{\"a\":\"" + std::string(300, '[') + "\"}", true }, // brackets inside a string do not nest
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseJsonObject(c.body).has_value(), c.object) << c.body.substr(0, 60);
}

TEST(JsonReader, ReadsMembersAsText)
{
    const auto object = ParseJsonObject(R"({
        "name": "\u0633\u0627\u0631\u0629",
        "quoted": "say \"hi\"",
        "points": 120,
        "negative": -7,
        "big": 18446744073709551615,
        "price": 2.5,
        "third": 0.1,
        "whole": 5.0,
        "exponent": 1e20,
        "small": 1e-7,
        "hundreds": 1.5e2,
        "negativeZero": -0.0,
        "largest": 1.7976931348623157e308,
        "beyondIntegers": 123456789012345678901234567890,
        "flag": true,
        "off": false,
        "avatar": null,
        "empty": "",
        "nested": {"b": [1, "x"]},
        "list": [1, 2]
    })");
    ASSERT_TRUE(object);
    // A null member reads as empty text, while a missing one gives no value. The 64-bit maximum
    // stays exact, but a 30-digit integer goes through a double and keeps 17 digits,
    // 12345678901234568, followed by 13 zeros. The largest double likewise becomes its 17 digits
    // and 292 zeros, 309 digits in all. Objects and arrays come back as compact JSON without the
    // spaces of the input.
    const struct {
        const char* member;
        std::optional<std::string> text;
    } cases[] = {
        { "name", "\xd8\xb3\xd8\xa7\xd8\xb1\xd8\xa9" },
        { "quoted", "say \"hi\"" },
        { "points", "120" },
        { "negative", "-7" },
        { "big", "18446744073709551615" },
        { "price", "2.5" },
        { "third", "0.1" },
        // Numbers as plain decimal digits, never in exponent form.
        { "whole", "5" },
        { "exponent", "100000000000000000000" },
        { "small", "0.0000001" },
        { "hundreds", "150" },
        { "negativeZero", "0" },
        { "largest", "17976931348623157" + std::string(292, '0') },
        { "beyondIntegers", "123456789012345680000000000000" },
        { "flag", "true" },
        { "off", "false" },
        { "avatar", "" },
        { "empty", "" },
        { "nested", R"({"b":[1,"x"]})" },
        { "list", "[1,2]" },
        { "missing", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadMemberText(*object, c.member), c.text) << c.member;
    // A value that is not an object has no members, so the reader returns nothing instead of
    // failing.
    EXPECT_EQ(ReadMemberText(nlohmann::json::array({ 1 }), "0"), std::nullopt);
}

TEST(JsonReader, ReadsInt32Members)
{
    const auto object = ParseJsonObject(R"({
        "n": 42, "neg": -2147483648, "max": 2147483647, "over": 2147483648, "under": -2147483649,
        "huge": 18446744073709551615, "text": "17", "negText": "-3", "overText": "2147483648",
        "spaced": " 5", "plus": "+5", "word": "five", "float": 1.5, "null": null, "bool": true, "empty": "",
        "whole": 150.0, "exponent": 1.5e2, "negZero": -0.0, "minFloat": -2147483648.0, "maxFloat": 2147483647.0,
        "overFloat": 2147483648.0, "underFloat": -2147483649.0, "nearlyMax": 2147483646.5, "big": 1e20,
        "fractionText": "150.0", "exponentText": "1.5e2", "array": [1], "object": {"n": 1}
    })");
    ASSERT_TRUE(object);
    // Out-of-range values give nothing instead of wrapping or clamping: 2147483647 is read,
    // 2147483648 is not, as a number or as text. Null, true and empty text are not turned into 0
    // or 1. The number 1.5e2 is whole and gives 150, while 2147483646.5 is in range but has a
    // fraction and is refused. Text may have a leading minus, but no plus, space, point or
    // exponent.
    const struct {
        const char* member;
        std::optional<int32_t> value;
    } cases[] = {
        { "n", 42 },
        { "neg", INT32_MIN },
        { "max", INT32_MAX },
        { "over", std::nullopt },
        { "under", std::nullopt },
        { "huge", std::nullopt },
        { "text", 17 },
        { "negText", -3 },
        { "overText", std::nullopt },
        { "spaced", std::nullopt },
        { "plus", std::nullopt },
        { "word", std::nullopt },
        { "float", std::nullopt },
        { "null", std::nullopt },
        { "bool", std::nullopt },
        { "empty", std::nullopt },
        { "missing", std::nullopt },
        // A number with a whole value converts however it is written.
        { "whole", 150 },
        { "exponent", 150 },
        { "negZero", 0 },
        { "minFloat", INT32_MIN },
        { "maxFloat", INT32_MAX },
        { "overFloat", std::nullopt },
        { "underFloat", std::nullopt },
        { "nearlyMax", std::nullopt },
        { "big", std::nullopt },
        // A text must be digits.
        { "fractionText", std::nullopt },
        { "exponentText", std::nullopt },
        { "array", std::nullopt },
        { "object", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadMemberInt32(*object, c.member), c.value) << c.member;
}

} // namespace
