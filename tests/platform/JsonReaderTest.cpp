#include "platform/json/JsonReader.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonReader, ParsesOnlyObjects)
{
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
        "flag": true,
        "off": false,
        "avatar": null,
        "empty": "",
        "nested": {"b": [1, "x"]},
        "list": [1, 2]
    })");
    ASSERT_TRUE(object);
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
        { "whole", "5.0" },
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
    EXPECT_EQ(ReadMemberText(nlohmann::json::array({ 1 }), "0"), std::nullopt);
}

TEST(JsonReader, ReadsInt32Members)
{
    const auto object = ParseJsonObject(R"({
        "n": 42, "neg": -2147483648, "max": 2147483647, "over": 2147483648, "under": -2147483649,
        "huge": 18446744073709551615, "text": "17", "negText": "-3", "overText": "2147483648",
        "spaced": " 5", "plus": "+5", "word": "five", "float": 1.5, "null": null, "bool": true, "empty": ""
    })");
    ASSERT_TRUE(object);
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadMemberInt32(*object, c.member), c.value) << c.member;
}

} // namespace
