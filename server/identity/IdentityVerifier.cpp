/*
 * Sends each sign-in token to the check its provider is configured for and returns the claims or a
 * reason for refusal. Demo tokens are checked here, the other kinds by a verifier object built
 * once in the constructor. Those verifiers are handed the one HTTP client owned here, which is
 * declared before the providers and so outlives them on destruction.
 */
#include "server/identity/IdentityVerifier.h"

#include "server/identity/DemoJwt.h"
#include "server/identity/DemoToken.h"
#include "server/identity/IdentityHttp.h"
#include "server/identity/OidcTokenVerifier.h"
#include "server/identity/UserinfoVerifier.h"

#include <nlohmann/json.hpp>

namespace {

constexpr size_t maxTokenLength = 8192;
constexpr size_t maxClaimLength = 256;

// Missing, non-text and overlong values all become empty. An overlong "sub" therefore refuses the
// token, while an overlong name or e-mail is merely left out.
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

// At most one pointer is set. Both are null for a demo provider and for one that is not
// configured, and then the kind decides.
struct IdentityVerifier::Provider {
    std::string kind;
    std::unique_ptr<OidcTokenVerifier> oidc;
    std::unique_ptr<UserinfoVerifier> userinfo;
};

IdentityVerifier::IdentityVerifier(std::string providerSecret)
    : providerSecret(std::move(providerSecret))
    , http(std::make_unique<IdentityHttp>())
    , facebook(std::make_unique<Provider>(Provider {"demo", nullptr, nullptr}))
    , google(std::make_unique<Provider>(Provider {"demo", nullptr, nullptr}))
{
}

IdentityVerifier::IdentityVerifier(const ServerConfig& config, std::function<void(const std::string&)> log)
    : providerSecret(config.providerSecret)
    , log(std::move(log))
    , http(std::make_unique<IdentityHttp>())
{
    auto make = [&](const IdentityProviderConfig& settings) {
        auto provider = std::make_unique<Provider>();
        provider->kind = settings.kind;
        if (settings.kind == "oidc") {
            // The bare name "log" would be the constructor's parameter, which has already been
            // moved from; the member holds the function.
            provider->oidc = std::make_unique<OidcTokenVerifier>(settings, *http, this->log);
        } else if (settings.kind == "userinfo") {
            provider->userinfo = std::make_unique<UserinfoVerifier>(settings, *http);
        }
        return provider;
    };
    facebook = make(config.facebook);
    google = make(config.google);
}

// Defined here because destroying the unique_ptr members needs the complete types, which the
// header only declares.
IdentityVerifier::~IdentityVerifier() = default;

void IdentityVerifier::Warm(int64_t now)
{
    for (auto [name, provider] : {std::pair {"facebook", facebook.get()}, std::pair {"google", google.get()}}) {
        std::string why;
        // The order matters: the fetch comes before the test of log, so keys are fetched even when
        // there is nowhere to report a failure.
        if (provider->oidc && !provider->oidc->Warm(now, &why) && log) {
            log(std::string("identity (") + name + "): signing keys not fetched at start: " + why);
        }
    }
}

IdentityVerifier::Result IdentityVerifier::Verify(const std::string& token, const std::string& provider, int64_t now) const
{
    // Any name other than "google" selects the Facebook settings, so callers must pass one of the
    // two known names.
    const Provider& chosen = provider == "google" ? *google : *facebook;
    if (chosen.oidc) {
        return chosen.oidc->Verify(token, now);
    }
    if (chosen.userinfo) {
        return chosen.userinfo->Verify(token);
    }
    if (chosen.kind == "demo") {
        return VerifyDemo(token, provider, now);
    }
    return {std::nullopt, "no identity provider configured"};
}

IdentityVerifier::Result IdentityVerifier::VerifyDemo(const std::string& token, const std::string& provider, int64_t now) const
{
    if (token.empty() || token.size() > maxTokenLength) {
        return {std::nullopt, "token missing or too long"};
    }
    // No claim is read until the signature has matched; on success the claims are an object.
    auto verified = DemoJwt::Verify(providerSecret, token);
    if (!verified.claims) {
        return {std::nullopt, verified.reason};
    }
    const nlohmann::json& payload = *verified.claims;
    // Both demo providers share one secret, so the signature alone cannot tell their tokens apart;
    // the issuer keeps one provider's token off the other's route.
    if (OptionalText(payload, "iss") != DemoTokenIssuer(provider)) {
        return {std::nullopt, "issuer does not match the route"};
    }
    auto exp = payload.find("exp");
    if (exp == payload.end() || !exp->is_number_integer()) {
        return {std::nullopt, "no expiry"};
    }
    Claims claims;
    claims.exp = exp->get<int64_t>();
    // No leeway: with exp 1000 the token passes at 999 and is refused at 1000.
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
