/*
 * Checks a signed identity token and returns its claims, or a reason for the refusal. Verify
 * splits the text at its dots and recomputes the signature before it parses any JSON, then checks
 * the algorithm, issuer, expiry and subject in turn. The first failed check ends the work, so
 * claims come back only when all have passed. It keeps no state between calls, and the caller
 * supplies the time.
 */
#include "server/IdentityVerifier.h"

#include "server/Crypto.h"
#include "server/DemoToken.h"

#include <nlohmann/json.hpp>

namespace {

constexpr size_t maxTokenLength = 8192;
constexpr size_t maxClaimLength = 256;

std::optional<nlohmann::json> DecodeJsonPart(const std::string& part)
{
    auto bytes = Crypto::DecodeBase64Url(part);
    if (!bytes) {
        return std::nullopt;
    }
    // With exceptions switched off, malformed JSON comes back as a discarded value and is refused
    // like a JSON array or number.
    nlohmann::json json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    return json;
}

std::string OptionalText(const nlohmann::json& json, const char* key)
{
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        return {};
    }
    std::string text = it->get<std::string>();
    // A text of 257 bytes or more reads as missing. For the subject or issuer that refuses the
    // token; a name or e-mail is merely left empty.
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
    const size_t firstDot = token.find('.');
    const size_t secondDot = firstDot == std::string::npos ? std::string::npos : token.find('.', firstDot + 1);
    if (secondDot == std::string::npos || token.find('.', secondDot + 1) != std::string::npos) {
        return {std::nullopt, "token is not three parts"};
    }
    // The signature covers the encoded header and payload with the dot between them. For "a.b.c"
    // the dots are at 1 and 3, so this is "a.b".
    const std::string signingInput = token.substr(0, secondDot);
    auto signature = Crypto::DecodeBase64Url(token.substr(secondDot + 1));
    // Compare the whole signature text against the expected one: constant time, and
    // it also refuses any second spelling of the same bytes.
    const std::string expected = DemoIdentityToken::Base64Url(Crypto::HmacSha256(providerSecret, signingInput));
    if (!signature || !Crypto::ConstantTimeEquals(token.substr(secondDot + 1), expected)) {
        return {std::nullopt, "bad signature"};
    }
    auto header = DecodeJsonPart(token.substr(0, firstDot));
    if (!header || header->value("alg", std::string()) != "HS256") {
        return {std::nullopt, "unsupported header"};
    }
    auto payload = DecodeJsonPart(token.substr(firstDot + 1, secondDot - firstDot - 1));
    if (!payload) {
        return {std::nullopt, "unreadable claims"};
    }
    // One secret serves both providers, so only this check keeps a Google token from passing as a
    // Facebook one. A missing issuer reads as empty and never matches.
    if (OptionalText(*payload, "iss") != DemoTokenIssuer(provider)) {
        return {std::nullopt, "issuer does not match the route"};
    }
    auto exp = payload->find("exp");
    if (exp == payload->end() || !exp->is_number_integer()) {
        return {std::nullopt, "no expiry"};
    }
    Claims claims;
    claims.exp = exp->get<int64_t>();
    // The expiry second itself is already too late: with now at 1000, an expiry of 1000 is refused
    // and 1001 accepted.
    if (claims.exp <= now) {
        return {std::nullopt, "token expired"};
    }
    claims.sub = OptionalText(*payload, "sub");
    if (claims.sub.empty()) {
        return {std::nullopt, "no subject"};
    }
    claims.name = OptionalText(*payload, "name");
    claims.email = OptionalText(*payload, "email");
    return {std::move(claims), {}};
}
