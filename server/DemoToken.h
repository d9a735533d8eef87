#pragma once

// Identity tokens of the simulated Facebook and Google providers: JWT-shaped,
// HS256 over "base64url(header).base64url(payload)" with the provider secret.
// Header-only (standard library and OpenSSL) so the simulated providers of the
// app and the tests mint exactly what the server verifies.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace demo_token_detail {

inline std::string Base64Url(const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto byte = [&bytes](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (bytes.size() - i == 1) {
        const uint32_t v = byte(i) << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
    } else if (bytes.size() - i == 2) {
        const uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
    }
    return out;
}

inline std::string HmacSha256(const std::string& secret, const std::string& message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
        reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

inline std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

inline std::string Hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return out;
}

} // namespace demo_token_detail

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
    using namespace demo_token_detail;
    const std::string header = Base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const bool google = provider == "google";
    auto sign = [&](bool withName, bool withEmail, const std::string& nonce) {
        std::string claims = "{\"iss\":" + JsonString(DemoTokenIssuer(provider)) + ",\"sub\":" + JsonString(sub);
        if (withName) {
            claims += ",\"name\":" + JsonString(name);
        }
        if (withEmail) {
            claims += ",\"email\":" + JsonString(email);
        }
        if (!picture.empty()) {
            claims += ",\"picture\":" + JsonString(picture);
        }
        claims += ",\"exp\":" + std::to_string(expSeconds);
        if (google) {
            claims += ",\"aud\":\"college-demo-web-client\",\"nonce\":" + JsonString(nonce);
        }
        claims += "}";
        const std::string signingInput = header + "." + Base64Url(claims);
        return signingInput + "." + Base64Url(HmacSha256(secret, signingInput));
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
        nonce += Hex(HmacSha256(secret, nonceSeed + nonce));
        token = sign(true, true, nonce);
    }
    return token;
}
