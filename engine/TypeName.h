#pragma once
// The plain name of a type ("ClientManager"), for objects named after their kind.

#include <string>
#include <string_view>

template <typename T>
std::string TypeName() {
    std::string_view name = __PRETTY_FUNCTION__;
    // g++: "... [with T = ClientManager; ...]"; clang: "... [T = ClientManager]"
    auto start = name.find("T = ");
    if (start == std::string_view::npos) return "Object";
    start += 4;
    auto end = name.find_first_of(";]", start);
    std::string_view full = name.substr(start, end - start);
    if (auto colon = full.rfind("::"); colon != std::string_view::npos) full = full.substr(colon + 2);
    return std::string(full);
}
