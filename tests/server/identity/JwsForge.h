#pragma once
// Signed tokens made by hand for the refusal cases: any header, any claims, signed
// with a PEM private key (RS256 or ES256), an HMAC secret (HS256), or not at all.

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/services/oauth/Pkce.h"

namespace JwsForge {

inline std::string SignInput(const nlohmann::json& header, const nlohmann::json& claims)
{
    return Pkce::Base64Url(header.dump()) + "." + Pkce::Base64Url(claims.dump());
}

// The JWS signature of `input` with an RSA (RS256) or P-256 (ES256) private key.
inline std::string Signature(const std::string& input, EVP_PKEY* key)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string signature(length, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
        reinterpret_cast<const unsigned char*>(input.data()), input.size());
    signature.resize(length);
    EVP_MD_CTX_free(context);
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
        // A JWS carries r and s side by side, 32 bytes each, not DER.
        const unsigned char* der = reinterpret_cast<const unsigned char*>(signature.data());
        ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, static_cast<long>(signature.size()));
        std::string raw(64, '\0');
        BN_bn2binpad(ECDSA_SIG_get0_r(parsed), reinterpret_cast<unsigned char*>(raw.data()), 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(parsed), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
        ECDSA_SIG_free(parsed);
        signature = raw;
    }
    return signature;
}

inline std::string Signature(const std::string& input, const std::string& privatePem)
{
    BIO* bio = BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) {
        return {};
    }
    std::string signature = Signature(input, key);
    EVP_PKEY_free(key);
    return signature;
}

inline std::string Signed(const nlohmann::json& header, const nlohmann::json& claims, const std::string& privatePem)
{
    const std::string input = SignInput(header, claims);
    return input + "." + Pkce::Base64Url(Signature(input, privatePem));
}

inline std::string Hmac(const nlohmann::json& header, const nlohmann::json& claims, const std::string& secret)
{
    const std::string input = SignInput(header, claims);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(input.data()),
        input.size(), digest, &length);
    return input + "." + Pkce::Base64Url(std::string(reinterpret_cast<char*>(digest), length));
}

inline std::string Unsigned(const nlohmann::json& header, const nlohmann::json& claims)
{
    return SignInput(header, claims) + ".";
}

} // namespace JwsForge
