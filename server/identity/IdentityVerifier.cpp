#include "server/identity/IdentityVerifier.h"

#include "server/identity/DemoJwt.h"
#include "server/identity/DemoToken.h"

#include <nlohmann/json.hpp>

namespace {

constexpr size_t maxTokenLength = 8192;
constexpr size_t maxClaimLength = 256;

std::string OptionalText(const nlohmann::json& json, const char* key)
{
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        return {};
    }
    std::string text = it->get<std::string>();
    return text.size() <= maxClaimLength ? text : std::string();
}

} // namespace

IdentityVerifier::IdentityVerifier(std::string providerSecret)
    : providerSecret(std::move(providerSecret))
{
}

IdentityVerifier::Result IdentityVerifier::Verify(const std::string& token, const std::string& provider, int64_t now) const
{
    if (token.empty() || token.size() > maxTokenLength) {
        return {std::nullopt, "token missing or too long"};
    }
    auto verified = DemoJwt::Verify(providerSecret, token);
    if (!verified.claims) {
        return {std::nullopt, verified.reason};
    }
    const nlohmann::json& payload = *verified.claims;
    if (OptionalText(payload, "iss") != DemoTokenIssuer(provider)) {
        return {std::nullopt, "issuer does not match the route"};
    }
    auto exp = payload.find("exp");
    if (exp == payload.end() || !exp->is_number_integer()) {
        return {std::nullopt, "no expiry"};
    }
    Claims claims;
    claims.exp = exp->get<int64_t>();
    if (claims.exp <= now) {
        return {std::nullopt, "token expired"};
    }
    claims.sub = OptionalText(payload, "sub");
    if (claims.sub.empty()) {
        return {std::nullopt, "no subject"};
    }
    claims.name = OptionalText(payload, "name");
    claims.email = OptionalText(payload, "email");
    return {std::move(claims), {}};
}
