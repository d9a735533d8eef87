/*
 * Produces the random texts and the S256 challenge of a sign-in, both passed through one unpadded
 * base64url encoder.
 */
#include "platform/services/oauth/Pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

namespace Pkce {

std::string Base64Url(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Through unsigned char, because a negative char would sign-extend and spill ones over the
    // neighbouring bytes.
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // Adding to `i` rather than subtracting from the size avoids unsigned wrap-around on inputs
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One leftover byte yields two characters and two yield three, without '=': "M" becomes "TQ",
    // "Ma" becomes "TWE".
    if (i + 1 == bytes.size()) {
        const unsigned v = byte(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> RandomText(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1) {
        return std::nullopt;
    }
    return Base64Url(raw);
}

std::string ChallengeS256(std::string_view verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    // The 32 raw digest bytes are encoded, not their hex form, giving 43 characters.
    return Base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

} // namespace Pkce
