#include "app/account/EncDec.h"

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes UTF-8 into code points; every malformed sequence yields one U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        char32_t codePoint = replacementCharacter;
        size_t length = 1;
        size_t expected = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            codePoint = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            expected = 1;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            expected = 2;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            expected = 3;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        if (lead >= 0x80) {
            if (expected == 0) {
                codePoint = replacementCharacter;
            } else {
                size_t taken = 0;
                while (taken < expected && i + 1 + taken < size && (bytes[i + 1 + taken] & 0xC0) == 0x80) {
                    codePoint = (codePoint << 6) | (bytes[i + 1 + taken] & 0x3F);
                    ++taken;
                }
                if (taken < expected || codePoint < minimum || codePoint > 0x10FFFF
                    || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
                    codePoint = replacementCharacter;
                    length = 1 + taken;
                } else {
                    length = 1 + expected;
                }
            }
        }
        i += length;
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(codePoint));
        }
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Pairs surrogates; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            const char32_t high = unit - 0xD800;
            const char32_t low = units[i + 1] - 0xDC00;
            AppendUtf8(out, 0x10000 + ((high << 10) | low));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, replacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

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
        std::optional<int32_t> number = ParsePiece(str, pieceBegin, pieceEnd);
        if (!number) {
            return {std::nullopt, decryptionErrorText};
        }
        const uint32_t unit = static_cast<uint32_t>(*number) - salt - index;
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
        out += std::to_string(static_cast<int32_t>(number));
    }
    return out;
}
