#pragma once
// The signed-in user's record, shared by the managers that name it. Text fields start
// as none. It keeps the last user's values after sign-out.

#include <cstdint>
#include <optional>
#include <string>

class UserData {
public:
    const std::optional<std::string>& Id() const { return id; }
    void Id(std::optional<std::string> v) { id = std::move(v); }
    const std::optional<std::string>& Name() const { return name; }
    void Name(std::optional<std::string> v) { name = std::move(v); }
    const std::optional<std::string>& Email() const { return email; }
    void Email(std::optional<std::string> v) { email = std::move(v); }
    const std::optional<std::string>& AvatarUrl() const { return avatarUrl; }
    void AvatarUrl(std::optional<std::string> v) { avatarUrl = std::move(v); }
    const std::optional<std::string>& WatsAppNumber() const { return watsAppNumber; }
    void WatsAppNumber(std::optional<std::string> v) { watsAppNumber = std::move(v); }
    std::int32_t CurrencyBalance() const { return currencyBalance; }
    void CurrencyBalance(std::int32_t v) { currencyBalance = v; }

private:
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> avatarUrl;
    std::optional<std::string> watsAppNumber;
    std::int32_t currencyBalance = 0;
};
