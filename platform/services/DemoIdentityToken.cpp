#include "platform/services/DemoIdentityToken.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <chrono>
#include <cstdint>

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";


} // namespace

std::string DemoIdentityToken::Base64Url(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Going through unsigned char keeps bytes from 0x80 up from sign-extending into their
    // neighbours' bits.
    auto byte = [&bytes](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    std::size_t i = 0;
    // Three bytes become four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5, 46 and so
    // "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters ("M" becomes "TQ"), two give three; no '=' padding is
    // added.
    if (rest > 0) {
        std::uint32_t v = byte(i) << 16;
        if (rest == 2)
            v |= byte(i + 1) << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (rest == 2)
            out.push_back(alphabet[(v >> 6) & 63]);
    }
    return out;
}

std::optional<std::string> DemoIdentityToken::DecodeBase64Url(std::string_view text, Base64Form form)
{
    // A table rather than a search of the alphabet: every sign-in decodes its token's parts.
    static constexpr auto values = [] {
        std::array<signed char, 256> table {};
        table.fill(-1);
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return table;
    }();
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out(text.size() * 6 / 8, '\0');
    auto value = [&text](std::size_t at) { return static_cast<int>(values[static_cast<unsigned char>(text[at])]); };
    std::size_t in = 0;
    std::size_t at = 0;
    for (; in + 4 <= text.size(); in += 4, at += 3) {
        const int a = value(in), b = value(in + 1), c = value(in + 2), d = value(in + 3);
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const auto v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
        out[at] = static_cast<char>(v >> 16);
        out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        out[at + 2] = static_cast<char>(v & 0xFF);
    }
    const std::size_t rest = text.size() - in;
    if (rest > 0) {
        const int a = value(in), b = value(in + 1), c = rest == 3 ? value(in + 2) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const auto v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6));
        // The bits left over belong to no byte: any set would give a second text of the same bytes.
        if (form == Base64Form::canonical && (rest == 2 ? v & 0xFFFF : v & 0xFF) != 0)
            return std::nullopt;
        out[at] = static_cast<char>(v >> 16);
        if (rest == 3)
            out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    return out;
}

std::string DemoIdentityToken::HmacSha256(std::string_view secret, std::string_view message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(message.data()),
        message.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string DemoIdentityToken::Mint(std::string_view secret, const nlohmann::ordered_json& claims)
{
    const std::string header = Base64Url(R"({"alg":"HS256","typ":"JWT"})");
    // Invalid UTF-8 in a claim is written as the replacement character, where the default handler
    // would throw.
    const std::string payload = Base64Url(claims.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    const std::string signingInput = header + "." + payload;
    return signingInput + "." + Base64Url(HmacSha256(secret, signingInput));
}

std::optional<nlohmann::json> DemoIdentityToken::Verify(std::string_view secret, std::string_view token)
{
    const auto first = token.find('.');
    // A missing first dot carries npos over, so the next test covers both; exactly two dots pass.
    const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string expected = Base64Url(HmacSha256(secret, token.substr(0, second)));
    const std::string_view signature = token.substr(second + 1);
    // CRYPTO_memcmp needs equal lengths, hence the size test first. Its running time does not
    // reveal how many leading characters matched.
    if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    const auto claims = DecodeBase64Url(token.substr(first + 1, second - first - 1));
    if (!claims)
        return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value.
    auto parsed = nlohmann::json::parse(*claims, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

std::int64_t DemoIdentityToken::NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
