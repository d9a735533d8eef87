/*
 * Copies a profile reply member by member into the user record and stops at the first one it
 * cannot read, returning the reason as a phrase.
 */
#include "app/core/ProfileRecord.h"

#include <cstdint>

#include "app/core/Texts.h"
#include "app/core/UserData.h"
#include "platform/json/JsonReader.h"

std::optional<std::string> FillUserDataFromProfile(const nlohmann::json& profile, UserData& user) {
    std::optional<std::string> missing;
    // Writes the reason into missing as a side effect, so each caller below needs only to test the
    // result and return missing.
    auto read = [&](const char* member) {
        std::optional<std::string> text = ReadMemberText(profile, member);
        if (!text) missing = std::string("has no \"") + member + "\"";
        return text;
    };
    auto id = read("uid");
    if (!id) return missing;
    user.Id(*id);
    auto name = read("name");
    if (!name) return missing;
    // An empty name is valid and is replaced by the default prompt; only an unreadable one ends
    // the read.
    user.Name(name->empty() ? std::string(Texts::defaultUserName) : *name);
    auto email = read("email");
    // If "email" cannot be read, the id and name above are already stored and the result is: has
    // no "email".
    if (!email) return missing;
    user.Email(*email);
    auto mobile = read("mobile");
    if (!mobile) return missing;
    user.WatsAppNumber(*mobile);
    auto avatar = read("avatar");
    if (!avatar) return missing;
    user.AvatarUrl(*avatar);
    // Read last and by its own reader, so its message covers both a missing member and a wrong
    // type or range.
    const std::optional<std::int32_t> points = ReadMemberInt32(profile, "points");
    if (!points) return std::string("\"points\" is missing or no 32-bit integer");
    user.CurrencyBalance(*points);
    return std::nullopt;
}
