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
// (floats in their shortest round-trip form), true/false, null as the empty
// text, an object or array as its JSON text. None when the member is missing or
// `object` is not an object.
std::optional<std::string> ReadMemberText(const nlohmann::json& object, std::string_view member);

// A value as text by the same rules as ReadMemberText.
std::string JsonValueText(const nlohmann::json& value);

// An integer member within the 32-bit range, or a string holding one (decimal
// digits with an optional leading '-'). Anything else gives none.
std::optional<int32_t> ReadMemberInt32(const nlohmann::json& object, std::string_view member);

// The same for a text such as one read with ReadMemberText.
std::optional<int32_t> ParseInt32(std::string_view text);
