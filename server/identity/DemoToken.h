#pragma once

// Identity tokens of the simulated Facebook and Google providers: HS256 JSON
// Web Tokens signed with the provider secret through libjwt, in the format the
// simulated providers' own signer writes, so the app, the server and the tests
// agree on it.

#include "platform/services/DemoIdentityToken.h"
#include "server/identity/DemoJwt.h"

#include <cstdint>
#include <string>

// The issuer claim each provider writes; the server matches it to the route.
inline std::string DemoTokenIssuer(const std::string& provider)
{
    return provider == "google" ? "demo-google" : "demo-facebook";
}

// Signs the claims of one user. `provider` is "facebook" or "google";
// `expSeconds` is the expiry as Unix seconds. A Facebook token must fit in 256
// characters (the app sends it URL-encoded), so when the claims are too long
// the e-mail, then the name, are left out. A Google token always carries a
// nonce that makes it longer than 256, as real id tokens are.
inline std::string MintDemoToken(const std::string& secret, const std::string& provider, const std::string& sub,
    const std::string& name, const std::string& email, int64_t expSeconds, const std::string& picture = {})
{
    const bool google = provider == "google";
    auto sign = [&](bool withName, bool withEmail, const std::string& nonce) {
        nlohmann::ordered_json claims = {{"iss", DemoTokenIssuer(provider)}, {"sub", sub}};
        if (withName) {
            claims["name"] = name;
        }
        if (withEmail) {
            claims["email"] = email;
        }
        if (!picture.empty()) {
            claims["picture"] = picture;
        }
        claims["exp"] = expSeconds;
        if (google) {
            claims["aud"] = "college-demo-web-client";
            claims["nonce"] = nonce;
        }
        return DemoJwt::Sign(secret, claims);
    };
    if (!google) {
        std::string token = sign(true, true, {});
        if (token.size() > 256) {
            token = sign(true, false, {});
        }
        if (token.size() > 256) {
            token = sign(false, false, {});
        }
        return token;
    }
    const std::string nonceSeed = sub + "|" + std::to_string(expSeconds);
    std::string nonce;
    std::string token = sign(true, true, nonce);
    while (token.size() <= 256) {
        // Hex of a keyed digest: deterministic for the same user and expiry.
        for (unsigned char c : DemoIdentityToken::HmacSha256(secret, nonceSeed + nonce)) {
            static constexpr char digits[] = "0123456789abcdef";
            nonce.push_back(digits[c >> 4]);
            nonce.push_back(digits[c & 15]);
        }
        token = sign(true, true, nonce);
    }
    return token;
}
