/*
 * Turns an ID token into claims or a reason for refusal. Verify has StrictJwt parse the token, has
 * cjose check the signature with a key from the JwksCache, then judges the claims StrictJwt
 * parsed, once their bytes prove equal to what cjose verified. The first failed step ends the
 * check. The key cache is the state that calls share, so one token may wait on a fetch that a
 * later one profits from.
 */
#include "server/identity/OidcTokenVerifier.h"

#include "server/identity/StrictJwt.h"

#include <cjose/header.h>
#include <cjose/jws.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::size_t maxTokenLength = 8192;
constexpr std::size_t maxClaimLength = 256;

// Gives empty text for a claim that is absent, not a string or over 256 bytes. A long value is
// dropped, not cut, so two long subjects cannot shrink to the same one. Verify refuses an empty
// subject but lets name and email stay blank.
std::string Claim(const nlohmann::json& json, const char* key)
{
    auto it = json.find(key);
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().size() > maxClaimLength) {
        return {};
    }
    return it->get<std::string>();
}

// An algorithm name from outside, fit for a log line.
std::string Shown(const char* text)
{
    std::string out;
    for (const char* c = text; *c && out.size() < 16; ++c) {
        // Line breaks and other control bytes become '?', so the text cannot start a log line of
        // its own.
        out += (*c >= 0x21 && *c <= 0x7E) ? *c : '?';
    }
    return out;
}

struct JwsRelease {
    void operator()(cjose_jws_t* jws) const { cjose_jws_release(jws); }
};

} // namespace

// The cache is built from this->config because the parameter of the same name has been moved from
// by then; config must stay declared before keys for this to work.
OidcTokenVerifier::OidcTokenVerifier(IdentityProviderConfig config, const IdentityHttp& http,
    std::function<void(const std::string&)> log)
    : config(std::move(config))
    , keys(this->config.issuer, this->config.jwksRefreshSeconds, http, std::move(log))
{
}

IdentityCheck OidcTokenVerifier::Verify(const std::string& token, int64_t now) const
{
    if (token.empty() || token.size() > maxTokenLength) {
        return {std::nullopt, "token missing or too long"};
    }
    // cjose reads padded, standard-alphabet and repeated-member tokens too: only the one
    // strict form goes on to it, with an algorithm named exactly.
    auto strict = StrictJwt::Read(token);
    if (!strict) {
        return {std::nullopt, "not a signed token"};
    }
    // An exact, case-sensitive match ahead of cjose: "none", "HS256" and "rs256" all stop here.
    if (strict->alg != CJOSE_HDR_ALG_RS256 && strict->alg != CJOSE_HDR_ALG_ES256) {
        return {std::nullopt, "algorithm " + Shown(strict->alg.c_str()) + " not accepted"};
    }
    cjose_err error;
    std::unique_ptr<cjose_jws_t, JwsRelease> jws(cjose_jws_import(token.c_str(), token.size(), &error));
    if (!jws) {
        return {std::nullopt, "not a signed token"};
    }
    cjose_header_t* header = cjose_jws_get_protected(jws.get());
    const char* alg = header ? cjose_header_get(header, CJOSE_HDR_ALG, &error) : nullptr;
    if (!alg) {
        return {std::nullopt, "no algorithm"};
    }
    const bool rsa = std::strcmp(alg, CJOSE_HDR_ALG_RS256) == 0;
    const bool ec = std::strcmp(alg, CJOSE_HDR_ALG_ES256) == 0;
    if (!rsa && !ec) {
        return {std::nullopt, "algorithm " + Shown(alg) + " not accepted"};
    }
    const char* kidText = cjose_header_get(header, CJOSE_HDR_KID, &error);
    const std::string kid = kidText ? kidText : "";
    std::shared_ptr<const JwksCache::KeySet> holder;
    std::string why;
    // The key points into the set that holder keeps alive, so holder must last until the signature
    // is verified, even if a refresh replaces the set meanwhile.
    const JwksCache::Key* key = keys.Find(kid, now, &holder, &why);
    if (!key) {
        return {std::nullopt, why};
    }
    const cjose_jwk_kty_t kty = cjose_jwk_get_kty(key->jwk, &error);
    // The token picks the algorithm, so the key must agree: RSA for RS256, a P-256 curve for
    // ES256. The curve is asked for only once the type is known to be EC.
    const bool fits = rsa ? kty == CJOSE_JWK_KTY_RSA
                          : kty == CJOSE_JWK_KTY_EC && cjose_jwk_EC_get_curve(key->jwk, &error) == CJOSE_JWK_EC_P_256;
    if (!fits || (!key->alg.empty() && key->alg != alg)) {
        return {std::nullopt, "the key does not fit the algorithm"};
    }
    if (!cjose_jws_verify(jws.get(), key->jwk, &error)) {
        return {std::nullopt, "signature does not verify"};
    }
    // The buffer stays owned by jws: it is not freed here and is valid only while jws lives.
    uint8_t* plaintext = nullptr;
    size_t length = 0;
    if (!cjose_jws_get_plaintext(jws.get(), &plaintext, &length, &error)) {
        return {std::nullopt, "no claims"};
    }
    // The claims were read once, strictly; what cjose verified must be those same bytes.
    if (std::string_view(reinterpret_cast<const char*>(plaintext), length) != strict->claimsText) {
        return {std::nullopt, "claims are not the ones signed"};
    }
    const nlohmann::json& claims = strict->claims;
    if (!claims.is_object()) {
        return {std::nullopt, "claims are not a JSON object"};
    }
    if (Claim(claims, "iss") != config.issuer) {
        return {std::nullopt, "issuer does not match"};
    }
    auto inAudience = [&](const std::string& audience) {
        for (const auto& id : config.clientIds) {
            if (audience == id) {
                return true;
            }
        }
        return false;
    };
    bool audienceOk = false;
    if (auto aud = claims.find("aud"); aud != claims.end()) {
        if (aud->is_string()) {
            audienceOk = inAudience(aud->get<std::string>());
        } else if (aud->is_array()) {
            for (const auto& entry : *aud) {
                // One match is enough and entries that are not strings are passed over: with
                // client ids web and app, ["other", "app"] is accepted.
                audienceOk = audienceOk || (entry.is_string() && inAudience(entry.get<std::string>()));
            }
        }
    }
    if (!audienceOk) {
        return {std::nullopt, "audience does not match"};
    }
    // azp may be absent, but when present it must be one of our client ids, even if aud already
    // matched.
    if (auto azp = claims.find("azp"); azp != claims.end() && (!azp->is_string() || !inAudience(azp->get<std::string>()))) {
        return {std::nullopt, "authorized party does not match"};
    }
    auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number_integer()) {
        return {std::nullopt, "no expiry"};
    }
    // With exp 1000 and a leeway of 60, the token passes at 1059 and is refused from 1060 on.
    if (exp->get<int64_t>() + config.leewaySeconds <= now) {
        return {std::nullopt, "token expired"};
    }
    auto iat = claims.find("iat");
    if (iat == claims.end() || !iat->is_number_integer()) {
        return {std::nullopt, "no issue time"};
    }
    // The leeway covers an issuer whose clock runs ahead: at 1000 with a leeway of 60, iat 1060
    // passes and 1061 does not.
    if (iat->get<int64_t>() > now + config.leewaySeconds) {
        return {std::nullopt, "issued in the future"};
    }
    IdentityClaims result;
    result.sub = Claim(claims, "sub");
    if (result.sub.empty()) {
        return {std::nullopt, "no subject"};
    }
    result.name = Claim(claims, "name");
    result.email = Claim(claims, "email");
    // The expiry is handed on as the token states it, without the leeway.
    result.exp = exp->get<int64_t>();
    return {std::move(result), {}};
}
