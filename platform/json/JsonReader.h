#pragma once

// Reading server replies: one JSON object per body, members read as text the
// way every reply handler expects. Nothing here throws.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Deeper documents are refused: printing or copying them would recurse that deep.
inline constexpr int maxJsonNestingDepth = 256;

// The body as one JSON object; anything else (not JSON, an array, a number,
// nesting deeper than maxJsonNestingDepth) gives none.
std::optional<nlohmann::json> ParseJsonObject(std::string_view body);

// A member's value as text: a string without its quotes, a number as its digits
// (see NumberText), true/false, null as the empty text, an object or array as its
// JSON text. None when the member is missing or `object` is not an object.
std::optional<std::string> ReadMemberText(const nlohmann::json& object, std::string_view member);

// A value as text by the same rules as ReadMemberText.
std::string JsonValueText(const nlohmann::json& value);

// A number as plain decimal digits, never in exponent form: integers as they are;
// other numbers with the fewest significant digits that read back as the same double,
// padded with zeros to their place, so 2.5 gives "2.5", 1e20 "100000000000000000000",
// 1e-7 "0.0000001" and 150.0 "150" (a whole value has no fraction part), -0.0 "0".
// Anything but a number gives the empty text.
std::string NumberText(const nlohmann::json& value);

// A number with a whole value within the 32-bit range (42, 150.0, 1.5e2, -2147483648),
// or a string holding one as decimal digits with an optional leading '-'. Anything
// else (1.5, 2147483648, a string such as "150.0", null, a boolean) gives none.
std::optional<int32_t> ReadInt32(const nlohmann::json& value);

// The member's value by the rules of ReadInt32; none when it is missing.
std::optional<int32_t> ReadMemberInt32(const nlohmann::json& object, std::string_view member);

// The same for a text such as one read with ReadMemberText.
std::optional<int32_t> ParseInt32(std::string_view text);
