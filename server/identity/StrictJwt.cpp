#include "server/identity/StrictJwt.h"

#include "server/Crypto.h"

#include <set>
#include <vector>

namespace {

// With two "alg" or two "sub", which one counts would depend on the reader.
std::optional<nlohmann::json> ParseStrictObject(const std::string& text)
{
    std::vector<std::set<std::string>> open;
    bool repeated = false;
    auto parsed = nlohmann::json::parse(
        text,
        [&](int, nlohmann::json::parse_event_t event, nlohmann::json& value) {
            using Event = nlohmann::json::parse_event_t;
            if (event == Event::object_start) {
                open.emplace_back();
            } else if (event == Event::object_end && !open.empty()) {
                open.pop_back();
            } else if (event == Event::key && !open.empty() && !open.back().insert(value.get<std::string>()).second) {
                repeated = true;
            }
            return true;
        },
        false);
    if (repeated || parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

std::optional<StrictJwt> StrictJwt::Read(const std::string& token)
{
    const size_t firstDot = token.find('.');
    const size_t lastDot = token.rfind('.');
    if (firstDot == std::string::npos || firstDot == lastDot || token.find('.', firstDot + 1) != lastDot) {
        return std::nullopt;
    }
    const auto header = Crypto::DecodeBase64Url(token.substr(0, firstDot));
    const auto claims = Crypto::DecodeBase64Url(token.substr(firstDot + 1, lastDot - firstDot - 1));
    const auto signature = Crypto::DecodeBase64Url(token.substr(lastDot + 1));
    if (!header || !claims || !signature || header->empty() || claims->empty()) {
        return std::nullopt;
    }
    auto headerJson = ParseStrictObject(*header);
    auto claimsJson = ParseStrictObject(*claims);
    if (!headerJson || !claimsJson) {
        return std::nullopt;
    }
    const auto alg = headerJson->find("alg");
    if (alg == headerJson->end() || !alg->is_string()) {
        return std::nullopt;
    }
    StrictJwt jwt;
    jwt.alg = alg->get<std::string>();
    jwt.header = std::move(*headerJson);
    jwt.claims = std::move(*claimsJson);
    jwt.signature = *signature;
    jwt.signingInput = token.substr(0, lastDot);
    return jwt;
}
