/*
 * Turns text into numbers joined by "x" and back, using only the sum of the key's code units.
 * Decrypt and Encrypt are UTF-8 wrappers; the arithmetic lives in DecryptUnits and EncryptUnits,
 * which must stay exact mirrors. With the key "AB" the salt is 65 + 66 = 131, so "Hi" (72, 105)
 * becomes "203x237", the second number carrying 1 for its position. One bad piece fails the whole
 * decode.
 */
#include "app/account/EncDec.h"

#include "platform/text/Utf16.h"

namespace {

bool IsNumberWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A 32-bit signed decimal: optional white space, an optional sign, digits,
// optional white space. Leading zeros are allowed in any number.
std::optional<int32_t> ParsePiece(const std::string& text, size_t begin, size_t end)
{
    size_t i = begin;
    while (i < end && IsNumberWhiteSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digitsBegin = i;
    int64_t magnitude = 0;
    constexpr int64_t limit = int64_t{1} << 31;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + (text[i] - '0');
        // The check follows each digit, so the 64-bit value cannot overflow however long the text
        // is. A magnitude of exactly 2147483648 passes here because it is valid with a minus sign;
        // the range check below refuses it without one.
        if (magnitude > limit) {
            return std::nullopt;
        }
        ++i;
    }
    if (i == digitsBegin) {
        return std::nullopt;
    }
    while (i < end && IsNumberWhiteSpace(text[i])) {
        ++i;
    }
    if (i != end) {
        return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

} // namespace

int32_t EncDec::SaltKey()
{
    return SaltKey(encryptionKey);
}

int32_t EncDec::SaltKey(const std::string& key)
{
    // Unsigned arithmetic wraps like the 32-bit signed sum is meant to.
    uint32_t sum = 0;
    for (char16_t unit : Utf8ToUtf16(key)) {
        sum += unit;
    }
    return static_cast<int32_t>(sum);
}

EncDec::DecryptResult EncDec::Decrypt(const std::string& str)
{
    return Decrypt(str, encryptionKey);
}

EncDec::DecryptResult EncDec::Decrypt(const std::string& str, const std::string& key)
{
    DecryptUnitsResult units = DecryptUnits(str, key);
    if (!units) {
        return {std::nullopt, units.error};
    }
    return {Utf16ToUtf8(*units.units), {}};
}

EncDec::DecryptUnitsResult EncDec::DecryptUnits(const std::string& str, const std::string& key)
{
    const uint32_t salt = static_cast<uint32_t>(SaltKey(key));
    std::u16string out;
    size_t pieceBegin = 0;
    uint32_t index = 0;
    while (true) {
        size_t pieceEnd = str.find('x', pieceBegin);
        if (pieceEnd == std::string::npos) {
            pieceEnd = str.size();
        }
        // An empty piece is an error, so "", "203x" and "203xx237" are all refused.
        std::optional<int32_t> number = ParsePiece(str, pieceBegin, pieceEnd);
        if (!number) {
            return {std::nullopt, decryptionErrorText};
        }
        const uint32_t unit = static_cast<uint32_t>(*number) - salt - index;
        // Only the low 16 bits are kept, so numbers 65536 apart decode to the same unit.
        out.push_back(static_cast<char16_t>(unit & 0xFFFF));
        ++index;
        if (pieceEnd == str.size()) {
            break;
        }
        pieceBegin = pieceEnd + 1;
    }
    return {std::move(out), {}};
}

std::string EncDec::Encrypt(const std::string& utf8Plain, const std::string& key)
{
    return EncryptUnits(Utf8ToUtf16(utf8Plain), key);
}

std::string EncDec::EncryptUnits(const std::u16string& units, const std::string& key)
{
    const uint32_t salt = static_cast<uint32_t>(SaltKey(key));
    std::string out;
    out.reserve(units.size() * 7);
    for (size_t i = 0; i < units.size(); ++i) {
        if (i > 0) {
            out.push_back('x');
        }
        // Wrapping keeps every number inside the 32-bit range the decoder accepts.
        const uint32_t number = static_cast<uint32_t>(units[i]) + salt + static_cast<uint32_t>(i);
        // Printed as signed because ParsePiece refuses anything above 2147483647: a wrapped
        // 4294967295 is written as -1.
        out += std::to_string(static_cast<int32_t>(number));
    }
    return out;
}
