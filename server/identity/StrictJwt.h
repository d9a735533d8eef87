#pragma once

// A compact JSON Web Token read strictly, before any library sees it: exactly
// three parts of canonical base64url (no padding, no other alphabet, no stray
// bits), a header and claims that are JSON objects repeating no member, and
// the header's "alg" a text. Libraries are lenient with all of these, so one
// token could otherwise be read two ways.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

struct StrictJwt {
    nlohmann::json header;
    nlohmann::json claims;
    std::string claimsText;   // the decoded claims, as signed
    std::string signature;    // the decoded bytes
    std::string signingInput; // header and claims as sent, with their dot
    std::string alg;

    static std::optional<StrictJwt> Read(const std::string& token);
};
