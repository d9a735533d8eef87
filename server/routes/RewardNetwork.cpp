/*
 * Turns the settings' object of reward networks into RewardNetwork records and reads each one's
 * secret from its file. ParseAll takes the networks one by one and returns at the first problem
 * with a text that says where it is; nullopt means that all were taken. A network is appended only
 * after its last check, so a failure leaves the earlier ones in the caller's list.
 */
#include "server/routes/RewardNetwork.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fstream>

namespace {

// Compares with ASCII ranges, so the locale has no say. `most` is inclusive: with 32, a name of 32
// characters passes and one of 33 does not.
bool PlainName(const std::string& name, size_t most)
{
    if (name.empty() || name.size() > most) {
        return false;
    }
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

bool IsIpAddress(const std::string& text)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

} // namespace

std::optional<std::string> RewardNetwork::ParseAll(const nlohmann::json& value, const std::filesystem::path& folder,
    std::vector<RewardNetwork>& networks)
{
    if (!value.is_object()) {
        return std::string("\"rewardNetworks\" must be an object of networks by name");
    }
    for (const auto& [name, settings] : value.items()) {
        const std::string where = "\"rewardNetworks\".\"" + name + "\"";
        if (!PlainName(name, 32)) {
            return where + ": a network's name is 1 to 32 letters, digits, '-' or '_'";
        }
        if (!settings.is_object()) {
            return where + " must be an object";
        }
        RewardNetwork network;
        network.name = name;
        // Runs before any member is read: a misspelt "allowFrom" would otherwise pass unnoticed
        // and leave the list empty, which admits any address.
        for (const auto& [member, ignored] : settings.items()) {
            static const char* known[] = {"secretFile", "allowFrom", "userParameter", "amountParameter",
                "transactionParameter", "signatureParameter"};
            bool found = false;
            for (const char* k : known) {
                found = found || member == k;
            }
            if (!found) {
                return where + ": unknown member \"" + member + "\"";
            }
        }
        auto file = settings.find("secretFile");
        if (file == settings.end() || !file->is_string() || file->get_ref<const std::string&>().empty()) {
            return where + ": \"secretFile\" must name the file that holds the network's secret";
        }
        std::filesystem::path path = file->get<std::string>();
        if (path.is_relative()) {
            path = folder / path;
        }
        network.secretFile = path.string();
        std::ifstream in(path, std::ios::binary);
        std::string secret;
        // Only the first line counts as the secret. An empty file fails here; one that begins with
        // a line break gives an empty secret and fails the length check below.
        if (!in || !std::getline(in, secret)) {
            return where + ": cannot read the secret file " + path.string();
        }
        // The file is read as binary, so a CRLF line end leaves its '\r', which would otherwise
        // become part of the signing key.
        if (!secret.empty() && secret.back() == '\r') {
            secret.pop_back();
        }
        if (secret.size() < 16) {
            return where + ": the secret in " + path.string() + " must be at least 16 bytes long";
        }
        network.secret = std::move(secret);
        if (auto allow = settings.find("allowFrom"); allow != settings.end()) {
            if (!allow->is_array()) {
                return where + ": \"allowFrom\" must be a list of IP addresses";
            }
            for (const auto& address : *allow) {
                if (!address.is_string() || !IsIpAddress(address.get<std::string>())) {
                    return where + ": \"allowFrom\" must be a list of IP addresses";
                }
                network.allowFrom.push_back(address.get<std::string>());
            }
        }
        // Each target points into `network`; a member left out keeps the default name that the
        // struct gives it.
        for (auto [member, target] : {std::pair {"userParameter", &network.userParameter},
                 std::pair {"amountParameter", &network.amountParameter},
                 std::pair {"transactionParameter", &network.transactionParameter},
                 std::pair {"signatureParameter", &network.signatureParameter}}) {
            auto it = settings.find(member);
            if (it == settings.end()) {
                continue;
            }
            if (!it->is_string() || !PlainName(it->get<std::string>(), 64)) {
                return where + ": \"" + member + "\" must be a parameter name of letters, digits, '-' or '_'";
            }
            *target = it->get<std::string>();
        }
        networks.push_back(std::move(network));
    }
    return std::nullopt;
}
