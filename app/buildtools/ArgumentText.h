#pragma once

// One text of command-line arguments, read and written by the usual single-text rules:
// spaces and tabs separate arguments; double quotes group and are removed ("" inside quotes
// is a literal quote); backslashes are literal except before a quote, where 2n of them give
// n and a grouping quote and 2n+1 give n and a literal quote.

#include <string>
#include <string_view>
#include <vector>

class ArgumentText {
public:
    static std::vector<std::string> Split(std::string_view text);
    // The argument written so that Split gives it back whole, in quotes.
    static std::string Quote(std::string_view argument);
    // As Quote, but left bare when it reads back as it stands.
    static std::string Word(std::string_view argument);
};
