#pragma once

// GET|POST /callbacks/reward/{network}: an offer network credits a user's points.
// The call carries the user id, the amount and the network's transaction id, signed
// with HMAC-SHA256 under the secret the network shares with the operator: over the
// canonical query of a GET (every parameter but the signature, sorted by name, each
// name=value percent-encoded, joined by '&'), over the body of a POST. Each
// (network, transaction id) credits once, across every server process on the
// database: a replay answers 200 with the balance as it stands.

#include <map>
#include <string>

namespace RewardSignature {

// What a GET callback's signature covers.
std::string CanonicalQuery(const std::multimap<std::string, std::string>& parameters, const std::string& signatureParameter);
// Lower-case hex HMAC-SHA256 of `message`.
std::string Sign(const std::string& secret, const std::string& message);

} // namespace RewardSignature
