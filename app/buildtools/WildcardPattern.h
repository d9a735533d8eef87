#pragma once

// A file-name pattern: "*" matches any run of characters and "?" one character, both within
// one name; everything else stands for itself.

#include <string_view>

class WildcardPattern {
public:
    static bool Matches(std::string_view pattern, std::string_view name);
};
