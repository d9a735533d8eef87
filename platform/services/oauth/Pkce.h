#pragma once

// Proof Key for Code Exchange (S256) and the random texts of a sign-in (state, nonce).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Pkce {

// `bytes` random bytes as base64url without padding; none when the system has no randomness.
std::optional<std::string> RandomText(std::size_t bytes);
// base64url(SHA-256(verifier)), no padding.
std::string ChallengeS256(std::string_view verifier);
std::string Base64Url(std::string_view bytes);

} // namespace Pkce
