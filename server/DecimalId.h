#pragma once
// Whole numbers from outside input (paths, forms, options): plain ASCII digits only,
// no sign, no spaces, short enough never to overflow.

#include <cstdint>
#include <optional>
#include <string>

inline std::optional<int64_t> ParseDecimalDigits(const std::string& text, std::size_t maxDigits = 18)
{
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}
