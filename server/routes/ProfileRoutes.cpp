// The signed-in user's profile, and the change of his mobile number and country.

#include "server/routes/Routes.h"

namespace Routes {

namespace {

const std::string textBadNumber = "رقم الهاتف غير صالح";

// Arabic-Indic (U+0660..U+0669) and Eastern Arabic-Indic (U+06F0..U+06F9) digits, as an
// Arabic keyboard types them, replaced by their ASCII digits; everything else kept.
std::string WithAsciiDigits(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (lead == 0xD9 && next >= 0xA0 && next <= 0xA9) {
            out.push_back(static_cast<char>('0' + (next - 0xA0)));
            ++i;
        } else if (lead == 0xDB && next >= 0xB0 && next <= 0xB9) {
            out.push_back(static_cast<char>('0' + (next - 0xB0)));
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A phone number: an optional "+", then 6 to 15 digits (ASCII or Arabic-Indic), with
// spaces or hyphens allowed between digits and one group of digits in parentheses, as a
// keypad types "(010) 9876-5432". Stored in ASCII without the separators.
std::optional<std::string> PhoneNumber(const std::string& typed)
{
    const std::string text = WithAsciiDigits(typed);
    auto isDigit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::string number;
    size_t digits = 0;
    bool lastWasDigit = false;
    bool inGroup = false;
    bool hadGroup = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && i == 0) {
            number.push_back(c);
        } else if (c >= '0' && c <= '9') {
            number.push_back(c);
            ++digits;
            lastWasDigit = true;
            continue;
        } else if ((c == ' ' || c == '-') && lastWasDigit && i + 1 < text.size()) {
            // separator
        } else if (c == '(' && !hadGroup && isDigit(i + 1)) {
            inGroup = hadGroup = true;
        } else if (c == ')' && inGroup && lastWasDigit) {
            inGroup = false;
            lastWasDigit = true;
            continue;
        } else {
            return std::nullopt;
        }
        lastWasDigit = false;
    }
    if (inGroup || digits < 6 || digits > 15) {
        return std::nullopt;
    }
    return number;
}

void Profile(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    auto userId = context.Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto user = context.store.FindUser(*userId);
    if (!user) {
        ErrorReply(response, 404, textUnknownUser);
        return;
    }
    auto optionalText = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
    Reply(response, 200,
        json {
            {"uid", user->id},
            {"name", optionalText(user->name)},
            {"email", optionalText(user->email)},
            {"mobile", optionalText(user->mobile)},
            {"avatar", context.baseUrl + "/media/avatar/" + std::to_string(user->id) + ".png"},
            {"points", user->points},
        });
}

void ChangeProfile(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    auto userId = context.Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto mobile = FormField(request, "m");
    auto number = mobile ? PhoneNumber(*mobile) : std::nullopt;
    auto countryField = FormField(request, "cc");
    // An empty country is no country: the form sends the field even when nothing is picked.
    if (countryField && countryField->empty()) {
        countryField.reset();
    }
    auto country = CountryCode(countryField);
    if (!number || (countryField && !country)) {
        context.Log("profile change refused: invalid number or country");
        Reply(response, 422, json {{"status", 0}, {"message", textBadNumber}});
        return;
    }
    context.store.UpdateMobile(*userId, *number, country);
    Reply(response, 200, json {{"status", 1}, {"message", "Success"}});
}

} // namespace

void RegisterProfile(httplib::Server& server, const RouteContext& context)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    server.Get("/api/profile", [&context](const Request& q, Response& r) { Profile(context, q, r); });
    server.Post("/api/profile/change", [&context](const Request& q, Response& r) { ChangeProfile(context, q, r); });
}

} // namespace Routes
