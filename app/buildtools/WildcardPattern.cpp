#include "app/buildtools/WildcardPattern.h"

namespace {

// Length of the UTF-8 character starting at `text[at]`; a stray byte counts as one.
std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + length > text.size())
        return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

} // namespace

bool WildcardPattern::Matches(std::string_view pattern, std::string_view name)
{
    // Greedy with one point of return: the last "*" seen and where its run ended.
    std::size_t p = 0, s = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (s < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = ++p;
            resumeAt = s;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            s += CharacterLength(name, s);
        } else if (p < pattern.size() && pattern[p] == name[s]) {
            ++p;
            ++s;
        } else if (starAt != std::string_view::npos) {
            p = starAt;
            resumeAt += CharacterLength(name, resumeAt);
            s = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
