#pragma once

// Small text readers shared by the version and command helpers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splits at every `separator`; empty pieces stay ("1..2" gives "1", "", "2").
std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, char separator);

// A whole number: white space, an optional sign, decimal digits, white space, within the
// signed 32-bit range. None for anything else.
std::optional<std::int32_t> ReadWholeNumber(std::string_view text);

// The text without white space at either end.
std::string_view TrimWhiteSpace(std::string_view text);
