/*
 * Hashes, signs and compares secrets and makes random hex tokens: digests and randomness come
 * straight from OpenSSL, while the HMAC and the base64url decoding are passed on to
 * DemoIdentityToken.
 */
#include "server/Crypto.h"

#include "platform/services/DemoIdentityToken.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

namespace {

std::string Hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // Without the cast, byte 0xAF would be negative where char is signed and index before the
        // table; as unsigned it gives 10 and 15, so "af".
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return out;
}

} // namespace

std::string Crypto::Sha256Hex(const std::string& text)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return Hex(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string Crypto::HmacSha256(const std::string& secret, const std::string& message)
{
    return DemoIdentityToken::HmacSha256(secret, message);
}

std::optional<std::string> Crypto::RandomHex(size_t byteCount)
{
    std::vector<unsigned char> bytes(byteCount);
    // Only 1 means success; otherwise the buffer holds no usable randomness. 16 bytes become 32
    // hex characters.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return std::nullopt;
    }
    return Hex(std::string(bytes.begin(), bytes.end()));
}

bool Crypto::ConstantTimeEquals(const std::string& a, const std::string& b)
{
    unsigned char da[SHA256_DIGEST_LENGTH];
    unsigned char db[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(a.data()), a.size(), da);
    SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), db);
    // CRYPTO_memcmp needs buffers of one length, which the digests give even when the texts differ
    // in length.
    return CRYPTO_memcmp(da, db, sizeof da) == 0;
}

std::optional<std::string> Crypto::DecodeBase64Url(std::string_view text)
{
    return DemoIdentityToken::DecodeBase64Url(text, DemoIdentityToken::Base64Form::canonical);
}
