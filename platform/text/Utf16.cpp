/*
 * Converts text between UTF-8 and UTF-16 and measures UTF-8 text in UTF-16 units. UTF-8 is read
 * through DecodeAt alone, so Utf16Length, Utf8ToUtf16 and IsValidUtf8 agree on what is one
 * character and what is an error. Ill-formed input does not stop a conversion but turns into
 * U+FFFD; IsValidUtf8 is the one that reports it.
 */
#include "platform/text/Utf16.h"

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes the code point starting at text[i] and moves i past it. An ill-formed
// sequence yields U+FFFD and consumes its maximal valid prefix (at least one
// byte), so a single stray byte never swallows the characters after it.
char32_t DecodeAt(std::string_view text, std::size_t& i, bool& valid)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    ++i;
    if (lead < 0x80) {
        valid = true;
        return lead;
    }
    int needed = 0;
    // Bounds for the next continuation byte. Some leads narrow them for the first one only; the
    // loop then restores the full range.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        codePoint = lead & 0x0F;
        // After 0xE0 a byte below 0xA0 would spell a value under 0x800, which fits in two bytes.
        // Such overlong forms are ill-formed; 0xF0 has the same limit at 0x90.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // would encode a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        // Stray continuation bytes, the always overlong leads 0xC0 and 0xC1, and leads above 0xF4
        // end here.
        valid = false;
        return replacementCharacter;
    }
    for (int k = 0; k < needed; ++k) {
        if (i >= text.size()) {
            valid = false;
            return replacementCharacter;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        // The offending byte is not consumed, as it may start the next character: E2 82 41 gives
        // U+FFFD and then "A".
        if (byte < low || byte > high) {
            valid = false;
            return replacementCharacter;
        }
        low = 0x80;
        high = 0xBF;
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
        ++i;
    }
    valid = true;
    return codePoint;
}

// Does not check its input; Utf16ToUtf8 replaces lone surrogates before they get here.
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

} // namespace

std::size_t Utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    bool valid = false;
    for (std::size_t i = 0; i < utf8.size();)
        units += DecodeAt(utf8, i, valid) >= 0x10000 ? 2 : 1;
    return units;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: no sequence yields more units than it has bytes, and four bytes yield
    // two.
    out.reserve(utf8.size());
    bool valid = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t codePoint = DecodeAt(utf8, i, valid);
        if (codePoint >= 0x10000) {
            // U+1F600 has offset 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200
            // give DE00.
            const char32_t offset = codePoint - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(codePoint));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    // Three bytes per unit is the worst case, since a surrogate pair takes four bytes for two
    // units.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                const char32_t codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
                AppendUtf8(out, codePoint);
                // Skips the low half just used; the loop's own step passes the high half.
                ++i;
            } else {
                // The following unit is left for the next round, so D800 0041 gives U+FFFD and
                // then "A".
                AppendUtf8(out, replacementCharacter);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUtf8(out, replacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size();) {
        DecodeAt(bytes, i, valid);
        // The flag is tested and not the returned character, because a correctly encoded U+FFFD is
        // valid input. Empty text never enters the loop and counts as valid.
        if (!valid)
            return false;
    }
    return true;
}
