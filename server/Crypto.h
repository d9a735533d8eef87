#pragma once

// Small cryptographic helpers of the server: digests, random tokens and
// comparisons of secrets that take the same time whatever the input.

#include <optional>
#include <string>
#include <string_view>

class Crypto {
public:
    static std::string Sha256Hex(const std::string& text);
    static std::string HmacSha256(const std::string& secret, const std::string& message);
    // Hex text of `byteCount` random bytes; nullopt when the generator fails.
    static std::optional<std::string> RandomHex(size_t byteCount);
    // Compares digests of both texts, so neither content nor length leaks through timing.
    static bool ConstantTimeEquals(const std::string& a, const std::string& b);
    // Strict base64url: no padding, no other characters, the one text that encodes the bytes.
    static std::optional<std::string> DecodeBase64Url(std::string_view text);
};
