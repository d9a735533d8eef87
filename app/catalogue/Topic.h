#pragma once
// A subject area of the catalogue, as the course server sends it.

#include <string>

struct Topic {
    std::string name;
    std::string id;

    friend bool operator==(const Topic&, const Topic&) = default;
};
