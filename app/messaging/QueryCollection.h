#pragma once
// The (name, value) pairs of a parsed query text. A name may be absent (a pair
// without "="), names may repeat, and names are matched without regard to case.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QueryPair {
    std::optional<std::string> name;
    std::string value;
};

class QueryCollection {
public:
    void Add(std::optional<std::string> name, std::string value);
    // Every value of the name, in their order, joined by ","; none when the name does
    // not occur. Pairs without a name never match.
    std::optional<std::string> Get(std::string_view name) const;

    const std::vector<QueryPair>& Pairs() const { return pairs; }
    std::size_t Count() const { return pairs.size(); }

private:
    std::vector<QueryPair> pairs;
};
