#pragma once

// The settings of one offer network that credits users through a signed callback
// (settings file member "rewardNetworks"): its shared secret, read from a file and
// never logged, the addresses it calls from, and the names of its parameters.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct RewardNetwork {
    std::string name;
    // Read from `secretFile` when the settings are loaded; never logged or shown.
    std::string secret;
    std::string secretFile;
    // Source addresses allowed to call; empty: any.
    std::vector<std::string> allowFrom;
    std::string userParameter = "user_id";
    std::string amountParameter = "amount";
    std::string transactionParameter = "transaction_id";
    // Query parameter of a GET callback; a POST callback signs its body and sends the
    // signature in the X-Signature header (or in this query parameter).
    std::string signatureParameter = "signature";

    // Reads the "rewardNetworks" object; secret files are found from `folder` (the
    // settings file's). Returns why it cannot be used, naming the member, never a secret.
    static std::optional<std::string> ParseAll(const nlohmann::json& value, const std::filesystem::path& folder,
        std::vector<RewardNetwork>& networks);
};
