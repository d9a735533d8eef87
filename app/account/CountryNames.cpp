/*
 * Maps a country code to its Arabic name through a fixed table, scanned from the top until a code
 * matches.
 */
#include "app/account/CountryNames.h"

#include <string_view>
#include <utility>

namespace {

// The views point at string literals, so the table owns no memory and stays valid for the whole
// run.
constexpr std::pair<std::string_view, std::string_view> names[] = {
    {"EG", "مصر"},          {"SA", "السعودية"},     {"AE", "الإمارات"},        {"KW", "الكويت"},
    {"QA", "قطر"},          {"BH", "البحرين"},      {"OM", "عمان"},            {"JO", "الأردن"},
    {"PS", "فلسطين"},       {"LB", "لبنان"},        {"SY", "سوريا"},           {"IQ", "العراق"},
    {"YE", "اليمن"},        {"LY", "ليبيا"},        {"TN", "تونس"},            {"DZ", "الجزائر"},
    {"MA", "المغرب"},       {"SD", "السودان"},      {"MR", "موريتانيا"},       {"SO", "الصومال"},
    {"DJ", "جيبوتي"},       {"KM", "جزر القمر"},    {"TR", "تركيا"},           {"PK", "باكستان"},
    {"MY", "ماليزيا"},      {"ID", "إندونيسيا"},    {"US", "الولايات المتحدة"}, {"GB", "المملكة المتحدة"},
    {"FR", "فرنسا"},        {"DE", "ألمانيا"},      {"IT", "إيطاليا"},         {"CA", "كندا"},
};

}

std::string CountryNames::Arabic(const std::string& code) {
    // The comparison is exact and case-sensitive: "EG" finds its name, while "eg" matches nothing
    // and comes back unchanged.
    for (const auto& [c, name] : names)
        if (c == code) return std::string(name);
    return code;
}
