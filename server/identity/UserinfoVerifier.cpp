/*
 * Finds out who a bearer token belongs to by presenting it to the provider's user-info address and
 * reading the reply. Verify screens the token, gets the address from Endpoint and maps the
 * configured members of the reply to claims. The address comes from the settings or from the
 * discovery document; a discovered one is kept under the mutex for later calls.
 */
#include "server/identity/UserinfoVerifier.h"

#include <nlohmann/json.hpp>

namespace {

constexpr std::size_t maxTokenLength = 4096;
constexpr std::size_t maxClaimLength = 256;

// A bearer token goes into a header: visible ASCII only.
bool Printable(const std::string& token)
{
    for (char c : token) {
        // Bytes from 0x80 up are refused whether char is signed (negative, below 0x21) or not
        // (above 0x7E).
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// A whole number is taken as its decimal text, so an id of 42 becomes "42". Absent members, other
// types and text over 256 bytes all give empty text, which callers treat as not there.
std::string Member(const nlohmann::json& json, const std::string& key)
{
    auto it = json.find(key);
    if (it == json.end()) {
        return {};
    }
    std::string text;
    if (it->is_string()) {
        text = it->get<std::string>();
    } else if (it->is_number_integer()) {
        text = std::to_string(it->get<int64_t>());
    }
    return text.size() <= maxClaimLength ? text : std::string();
}

} // namespace

UserinfoVerifier::UserinfoVerifier(IdentityProviderConfig config, const IdentityHttp& http)
    : config(std::move(config))
    , http(http)
{
}

std::string UserinfoVerifier::Endpoint(std::string* why) const
{
    if (!config.userinfoUrl.empty()) {
        return config.userinfoUrl;
    }
    // Held during the request too, so simultaneous first callers wait for one discovery. A failure
    // leaves discovered empty and the next call tries again.
    std::lock_guard lock(mutex);
    if (!discovered.empty()) {
        return discovered;
    }
    std::string base = config.issuer;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    const IdentityHttpReply reply = http.Get(base + "/.well-known/openid-configuration");
    // With exceptions off, an unreadable body gives a discarded value, which fails the is_object
    // test below.
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (reply.status != 200 || !json.is_object()) {
        *why = reply.status == 0 ? "issuer unreachable (" + reply.error + ")" : "discovery document unreadable";
        return {};
    }
    const std::string endpoint = Member(json, "userinfo_endpoint");
    if (endpoint.rfind("https://", 0) != 0 && endpoint.rfind("http://", 0) != 0) {
        *why = "the discovery document names no user-info endpoint";
        return {};
    }
    discovered = endpoint;
    return discovered;
}

IdentityCheck UserinfoVerifier::Verify(const std::string& token) const
{
    if (token.empty() || token.size() > maxTokenLength || !Printable(token)) {
        return {std::nullopt, "token missing, too long or not printable"};
    }
    std::string why;
    const std::string endpoint = Endpoint(&why);
    if (endpoint.empty()) {
        return {std::nullopt, why};
    }
    const IdentityHttpReply reply = http.Get(endpoint, token);
    // Status 0 means that no HTTP answer came, so the reason is in reply.error.
    if (reply.status == 0) {
        return {std::nullopt, "user-info endpoint unreachable (" + reply.error + ")"};
    }
    if (reply.status != 200) {
        return {std::nullopt, "user-info endpoint refused the token (HTTP " + std::to_string(reply.status) + ")"};
    }
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (!json.is_object()) {
        return {std::nullopt, "user-info reply is not a JSON object"};
    }
    IdentityClaims claims;
    claims.sub = Member(json, config.subjectField);
    if (claims.sub.empty()) {
        return {std::nullopt, "user-info reply names no subject"};
    }
    claims.name = Member(json, config.nameField);
    claims.email = Member(json, config.emailField);
    return {std::move(claims), {}};
}
