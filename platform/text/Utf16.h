#pragma once

// Conversions between UTF-8 (the text type used everywhere) and UTF-16, for the
// places where lengths are counted in UTF-16 code units. Malformed input never
// fails: each ill-formed UTF-8 subsequence and each lone surrogate becomes U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

// Number of UTF-16 code units of the text, equal to Utf8ToUtf16(utf8).size().
std::size_t Utf16Length(std::string_view utf8);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
