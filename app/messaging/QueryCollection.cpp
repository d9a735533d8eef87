/*
 * Keeps query pairs in the order they were added and answers a lookup by joining the values of
 * every pair whose name matches.
 */
#include "app/messaging/QueryCollection.h"

#include <algorithm>

namespace {

// Folds only A to Z, so matching does not depend on the locale and the bytes of non-ASCII names
// are compared as they are.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

}  // namespace

void QueryCollection::Add(std::optional<std::string> name, std::string value) {
    pairs.push_back({std::move(name), std::move(value)});
}

std::optional<std::string> QueryCollection::Get(std::string_view name) const {
    // One pass to size the result, one to fill it: joining stays linear however many
    // values a hostile query repeats.
    std::size_t length = 0, matches = 0;
    for (const QueryPair& pair : pairs) {
        if (pair.name && SameName(*pair.name, name)) {
            length += pair.value.size();
            ++matches;
        }
    }
    if (matches == 0) return std::nullopt;
    std::string joined;
    // Room for the values plus the commas between them: "a" and "bc" give 3 + 2 - 1 = 4, the
    // length of "a,bc". The return above keeps matches at 1 or more, so the subtraction cannot
    // wrap.
    joined.reserve(length + matches - 1);
    bool first = true;
    for (const QueryPair& pair : pairs) {
        if (!pair.name || !SameName(*pair.name, name)) continue;
        if (!first) joined += ',';
        joined += pair.value;
        first = false;
    }
    return joined;
}
