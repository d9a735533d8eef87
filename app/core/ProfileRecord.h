#pragma once
// The profile record of "/api/profile" read into the signed-in user's record: "uid", "name",
// "email", "mobile", "avatar" as text and "points" as a 32-bit integer, in that order. Each
// member is stored as soon as it is read, so a faulty one leaves the earlier members with
// their new values. Sign-in and the profile screen share it.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class UserData;

// Nothing when every member was read; otherwise what was wrong with the record, as a phrase
// that follows "profile" ("has no \"name\"").
std::optional<std::string> FillUserDataFromProfile(const nlohmann::json& profile, UserData& user);
