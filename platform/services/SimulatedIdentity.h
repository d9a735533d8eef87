#pragma once

// The account a simulated identity provider signs in as.

#include <string>

struct SimulatedIdentity {
    std::string userId; // the provider's user id, the token's "sub"
    std::string name;
    std::string email;
};
