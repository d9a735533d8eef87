#pragma once

// Who a checked identity token says the user is, or why it was refused.

#include <cstdint>
#include <optional>
#include <string>

struct IdentityClaims {
    std::string sub;
    std::string name;
    std::string email;
    int64_t exp = 0;
};

struct IdentityCheck {
    std::optional<IdentityClaims> claims;
    std::string reason;  // why a token was refused; never contains the token
};
