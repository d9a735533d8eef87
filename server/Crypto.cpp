#include "server/Crypto.h"

#include "platform/services/DemoIdentityToken.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

std::string Hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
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
    return CRYPTO_memcmp(da, db, sizeof da) == 0;
}

std::optional<std::string> Crypto::DecodeBase64Url(std::string_view text)
{
    // One text per byte string: padding, the other alphabet and stray low bits in the
    // last character are all refused, so a token has one form only. A table rather than
    // a search of the alphabet: every sign-in decodes its token's parts.
    static constexpr auto values = [] {
        std::array<signed char, 256> table {};
        table.fill(-1);
        constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        }
        return table;
    }();
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string out(text.size() * 6 / 8, '\0');
    auto value = [&text](std::size_t at) { return static_cast<int>(values[static_cast<unsigned char>(text[at])]); };
    std::size_t in = 0;
    std::size_t at = 0;
    for (; in + 4 <= text.size(); in += 4, at += 3) {
        const int a = value(in), b = value(in + 1), c = value(in + 2), d = value(in + 3);
        if ((a | b | c | d) < 0) {
            return std::nullopt;
        }
        const auto v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
        out[at] = static_cast<char>(v >> 16);
        out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        out[at + 2] = static_cast<char>(v & 0xFF);
    }
    const std::size_t rest = text.size() - in;
    if (rest > 0) {
        const int a = value(in), b = value(in + 1), c = rest == 3 ? value(in + 2) : 0;
        if ((a | b | c) < 0) {
            return std::nullopt;
        }
        const auto v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6));
        // The bits left over belong to no byte: any set would give a second text of the same bytes.
        if ((rest == 2 ? v & 0xFFFF : v & 0xFF) != 0) {
            return std::nullopt;
        }
        out[at] = static_cast<char>(v >> 16);
        if (rest == 3) {
            out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        }
    }
    return out;
}
