/*
 * Cuts text into pieces and reads whole numbers from it without copying characters. The pieces are
 * views into the caller's text, which must outlive them. Failure to read a number is reported as
 * an empty optional.
 */
#include "app/buildtools/TextPieces.h"

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        auto at = text.find(separator);
        // Without a separator `at` is npos and this takes all that is left, so empty text gives
        // one empty piece.
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string_view TrimWhiteSpace(std::string_view text)
{
    while (!text.empty() && IsWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::int32_t> ReadWholeNumber(std::string_view text)
{
    text = TrimWhiteSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Gathered as a negative number, whose range reaches one further.
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 - (c - '0');
        // Checking after each digit keeps the 64-bit value from overflowing on long input.
        if (value < INT32_MIN)
            return std::nullopt;
    }
    if (!negative) {
        // -2147483648 is accepted only with its minus sign; "2147483648" has no positive 32-bit
        // form.
        if (value < -INT32_MAX)
            return std::nullopt;
        value = -value;
    }
    return static_cast<std::int32_t>(value);
}
