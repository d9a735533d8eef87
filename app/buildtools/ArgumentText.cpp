/*
 * Turns one command-line text into separate arguments and writes single arguments back into such
 * text. Split walks the text once with one index; Quote adds backslashes by the same rules, so
 * Split restores its argument exactly. Word calls Quote only where the bare text would be split,
 * lost or changed.
 */
#include "app/buildtools/ArgumentText.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::vector<std::string> ArgumentText::Split(std::string_view text)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && IsSeparator(text[i]))
            ++i;
        if (i == n)
            return arguments;
        std::string argument;
        bool inQuotes = false;
        while (i < n) {
            // A run is judged only once its end is known. Three backslashes and a quote give one
            // backslash and a literal quote; with two, the quote is left for the next pass, which
            // treats it as grouping.
            std::size_t backslashes = 0;
            while (i < n && text[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (backslashes > 0) {
                if (i < n && text[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument.push_back('"');
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            char c = text[i];
            if (c == '"') {
                if (inQuotes && i + 1 < n && text[i + 1] == '"') {
                    argument.push_back('"');
                    ++i;
                } else {
                    inQuotes = !inQuotes;
                }
                ++i;
                continue;
            }
            if (IsSeparator(c) && !inQuotes)
                break;
            argument.push_back(c);
            ++i;
        }
        // Stored even when empty, so a bare pair of quotes yields an empty argument.
        arguments.push_back(std::move(argument));
    }
}

std::string ArgumentText::Quote(std::string_view argument)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // One backslash before a quote becomes three: two for itself, one to make the quote
            // literal.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Before the closing quote every backslash is doubled.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string ArgumentText::Word(std::string_view argument)
{
    if (argument.empty() || argument.find_first_of(" \t\"") != std::string_view::npos)
        return Quote(argument);
    return std::string(argument);
}
