/*
 * Copies the text from left to right and puts a placeholder where an e-mail address, a bearer
 * credential, a web token, a long hexadecimal run or a phone-like number stands. The tests run in
 * a fixed order at each position and the first match wins; a character that no test claims is
 * copied. The output doubles as the look-behind: its last character tells whether a word starts
 * here, and an address's local part is taken back from it.
 */
#include "platform/system/LogRedaction.h"

#include <cctype>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAddressCharacter(char c)
{
    // isalnum is undefined for negative values, which a plain char above 0x7F may have.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '.' || c == '_' || c == '-' || c == '+' || c == '%';
}

bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsWebTokenCharacter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '=';
}

bool IsWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsTokenCharacter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F && c != '"' && c != ',' && c != ';';
}

// The end of a phone-like number starting at `start` (a digit or "+"), or `start` when
// fewer than 8 digits follow.
size_t NumberEnd(std::string_view text, size_t start)
{
    size_t digits = 0;
    size_t end = start;
    size_t i = start;
    if (i < text.size() && text[i] == '+')
        ++i;
    while (i < text.size()) {
        if (IsDigit(text[i])) {
            ++digits;
            // Only a digit moves the end. "+12 345-678" holds 8 digits and ends 11 characters on;
            // "1234 567" holds 7 and gives back start. Two separators in a row end the number.
            end = ++i;
        } else if ((text[i] == ' ' || text[i] == '-') && i + 1 < text.size() && IsDigit(text[i + 1]) && digits > 0) {
            ++i;
        } else {
            break;
        }
    }
    return digits >= 8 ? end : start;
}

} // namespace

std::string RedactPersonalData(std::string_view text)
{
    static constexpr std::string_view bearer = "Bearer ";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '@' && !out.empty() && IsAddressCharacter(out.back()) && i + 1 < text.size()
            && IsAddressCharacter(text[i + 1])) {
            // Take back the local part already copied, then skip the domain.
            while (!out.empty() && IsAddressCharacter(out.back()))
                out.pop_back();
            ++i;
            while (i < text.size() && IsAddressCharacter(text[i]))
                ++i;
            out += "(e-mail)";
            continue;
        }
        // compare shortens the range at the end of the text, so a tail shorter than the prefix
        // simply differs.
        if (text.compare(i, bearer.size(), bearer) == 0) {
            out += bearer;
            i += bearer.size();
            const size_t tokenStart = i;
            while (i < text.size() && IsTokenCharacter(text[i]))
                ++i;
            if (i > tokenStart)
                out += "(token)";
            continue;
        }
        const bool wordStart = out.empty() || !IsWordCharacter(out.back());
        if (wordStart && text.compare(i, 3, "eyJ") == 0) {
            size_t end = i;
            while (end < text.size() && IsWebTokenCharacter(text[end]))
                ++end;
            // A shorter word falls through to the later tests with i unmoved.
            if (end - i >= 16) {
                out += "(token)";
                i = end;
                continue;
            }
        }
        if (wordStart && IsHex(c)) {
            size_t end = i;
            while (end < text.size() && IsHex(text[end]))
                ++end;
            // The run must be a whole word: one that goes on with another letter or an underscore
            // is left to the number test.
            if (end - i >= 32 && (end == text.size() || !IsWordCharacter(text[end]))) {
                out += "(token)";
                i = end;
                continue;
            }
        }
        const bool startsNumber = (IsDigit(c) || (c == '+' && i + 1 < text.size() && IsDigit(text[i + 1])))
            && wordStart;
        if (startsNumber) {
            // Digits inside a word, as in "abc12345678", stay, because no word starts at the 1.
            if (size_t end = NumberEnd(text, i); end > i) {
                out += "(number)";
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}
