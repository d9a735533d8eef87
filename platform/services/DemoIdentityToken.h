#pragma once

// Identity tokens of the simulated providers: JWT-shaped texts signed with
// HS256, base64url(header).base64url(claims).base64url(HMAC-SHA256(secret,
// header "." claims)), so a demo server holding the same secret can check them.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DemoIdentityToken {
public:
    static constexpr const char* facebookIssuer = "demo-facebook";
    static constexpr const char* googleIssuer = "demo-google";

    // The claims object is written as given (member order kept).
    static std::string Mint(std::string_view secret, const nlohmann::ordered_json& claims);

    // The claims of a token whose signature matches the secret, or none.
    static std::optional<nlohmann::json> Verify(std::string_view secret, std::string_view token);

    static std::string Base64Url(std::string_view bytes);
    // No padding and no other characters; `canonical` also refuses set bits that belong to
    // no byte, so that only one text decodes to given bytes.
    enum class Base64Form { lenient, canonical };
    static std::optional<std::string> DecodeBase64Url(std::string_view text, Base64Form form = Base64Form::lenient);
    static std::string HmacSha256(std::string_view secret, std::string_view message);
    // Unix seconds now, for "exp".
    static std::int64_t NowSeconds();
};
