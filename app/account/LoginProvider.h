#pragma once
// The identity service of the current or last sign-in. Held in memory only.

#include <cstdint>

enum class LoginProvider : std::int32_t { facebook = 0, google = 1 };

constexpr const char* LoginProviderName(LoginProvider provider) {
    return provider == LoginProvider::google ? "google" : "facebook";
}
