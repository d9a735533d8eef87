#pragma once

// Checks the identity tokens minted by the simulated providers (see
// DemoToken.h): signature and algorithm (through DemoJwt), issuer and expiry.

#include <cstdint>
#include <optional>
#include <string>

class IdentityVerifier {
public:
    struct Claims {
        std::string sub;
        std::string name;
        std::string email;
        int64_t exp = 0;
    };

    struct Result {
        std::optional<Claims> claims;
        std::string reason; // why a token was refused; never contains the token
    };

    explicit IdentityVerifier(std::string providerSecret);

    // `provider` is "facebook" or "google"; `now` is Unix seconds.
    Result Verify(const std::string& token, const std::string& provider, int64_t now) const;

private:
    std::string providerSecret;
};
