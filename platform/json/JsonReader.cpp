/*
 * Parses JSON text into an object and reads its values leniently, as text or as a 32-bit integer.
 * ParseJsonObject checks the nesting depth before the nlohmann parser sees the text.
 * ReadMemberText and ReadMemberInt32 find a member through FindMember and pass it to JsonValueText
 * or ReadInt32. Malformed text, absent members and unsuitable integers come back as an empty
 * optional.
 */
#include "platform/json/JsonReader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Bracket depth outside of strings; stops counting once past the limit.
bool NestingWithinLimit(std::string_view body)
{
    // Brackets are counted without matching their kinds, and the count may go negative on
    // malformed text; the parser judges that.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : body) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets after it stay uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxJsonNestingDepth)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// The pointer leads into the object and holds only as long as that member does. A member whose
// value is null is still found, unlike an absent one.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view member)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(std::string(member));
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<nlohmann::json> ParseJsonObject(std::string_view body)
{
    if (!NestingWithinLimit(body))
        return std::nullopt;
    try {
        // The last argument turns parse exceptions off. A syntax error then yields a discarded
        // value, which is not an object and fails the next test.
        auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
        if (!parsed.is_object())
            return std::nullopt;
        return parsed;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Strings come back without quotes, and null gives the same empty text as an empty string. Arrays
// and objects become compact JSON.
std::string JsonValueText(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::null:
        return {};
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return NumberText(value);
    default:
        // Invalid UTF-8 inside nested strings is replaced rather than thrown on.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

// Writes a number in plain decimal, without an exponent however large or small it is. Values that
// are not finite numbers give empty text.
std::string NumberText(const nlohmann::json& value)
{
    // Tested first because nlohmann counts unsigned values as integers too, and those above the
    // int64_t maximum would come out wrong below.
    if (value.is_number_unsigned())
        return std::to_string(value.get<uint64_t>());
    if (value.is_number_integer())
        return std::to_string(value.get<int64_t>());
    if (!value.is_number_float())
        return {};
    const double number = value.get<double>();
    if (!std::isfinite(number))
        return {};
    // The shortest digits that read back as the same double, then the decimal point put
    // where the exponent says, padding with zeros.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    if (error != std::errc())
        return {};
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const auto e = scientific.find('e');
    if (e == std::string_view::npos)
        return {};
    int exponent = 0;
    // from_chars accepts a minus but no plus, so the plus is stepped over.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(), exponent);
    std::string digits;
    for (const char c : scientific.substr(0, e))
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    // Keeps negative zero from being written as -0.
    const bool negative = scientific.front() == '-' && digits != "0";
    const long point = exponent + 1L; // digits before the decimal point
    std::string text = negative ? "-" : "";
    // Three cases for the digits 125: 1.25e-03 has point -2 and gives 0.00125; 1.25e+06 has point
    // 7 and gets four zeros, 1250000; 1.25e+01 has point 2 and is split into 12.5.
    if (point <= 0)
        text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (static_cast<std::size_t>(point) >= digits.size())
        text += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    else
        text += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    return text;
}

std::optional<std::string> ReadMemberText(const nlohmann::json& object, std::string_view member)
{
    const nlohmann::json* value = FindMember(object, member);
    if (!value)
        return std::nullopt;
    return JsonValueText(*value);
}

// The whole text must be a number in range: -7 is read, while 12px, a leading space, a plus sign
// and 2147483648 are refused.
std::optional<int32_t> ParseInt32(std::string_view text)
{
    int32_t result = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first == last)
        return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, result);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return result;
}

// Takes integers, floats without a fraction and numeric strings; booleans, null, arrays and
// objects give none.
std::optional<int32_t> ReadInt32(const nlohmann::json& value)
{
    constexpr auto low = std::numeric_limits<int32_t>::min();
    constexpr auto high = std::numeric_limits<int32_t>::max();
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        // Compared as unsigned 64-bit, so a huge value cannot turn negative and slip through.
        if (number > static_cast<uint64_t>(high))
            return std::nullopt;
        return static_cast<int32_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (number < low || number > high)
            return std::nullopt;
        return static_cast<int32_t>(number);
    }
    if (value.is_number_float()) {
        // Every 32-bit integer is exact in a double, so the checks are exact too.
        const double number = value.get<double>();
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused. 3.0 gives 3 and 3.5 gives none.
        if (!(number >= low && number <= high) || std::trunc(number) != number)
            return std::nullopt;
        return static_cast<int32_t>(number);
    }
    if (value.is_string())
        return ParseInt32(value.get_ref<const std::string&>());
    return std::nullopt;
}

// An absent member and one that does not fit both give none, so the caller cannot tell them apart.
std::optional<int32_t> ReadMemberInt32(const nlohmann::json& object, std::string_view member)
{
    const nlohmann::json* value = FindMember(object, member);
    if (!value)
        return std::nullopt;
    return ReadInt32(*value);
}
