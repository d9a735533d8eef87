#pragma once
// The Arabic names of the picker's countries, for a screen reader: the picker itself
// shows each country by its code and flag.

#include <string>

namespace CountryNames {
// The country's Arabic name; the code itself for a code without one.
std::string Arabic(const std::string& code);
}
