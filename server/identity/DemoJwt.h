#pragma once

// HS256 JSON Web Tokens through libjwt: the demo identity tokens are signed
// and checked here. Only HS256 with the configured secret passes; "none" and
// every other algorithm are refused whatever their signature.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

class DemoJwt {
public:
    struct Verified {
        std::optional<nlohmann::json> claims;
        std::string reason; // why a token was refused; never contains the token
    };

    // The claims are written as given (member order kept).
    static std::string Sign(const std::string& secret, const nlohmann::ordered_json& claims);
    static Verified Verify(const std::string& secret, const std::string& token);
};
