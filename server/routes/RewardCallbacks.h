#pragma once

// GET|POST /callbacks/reward/{network}: an offer network credits a user's points.
// The call carries the user id, the amount and the network's transaction id, signed
// with HMAC-SHA256 under the secret the network shares with the operator: over the
// canonical query of a GET (every parameter but the signature, sorted by name, each
// name=value percent-encoded, joined by '&'), over the body of a POST. Each
// (network, transaction id) credits once, across every server process on the
// database: a replay answers 200 with the balance as it stands.

#include "server/CourseStore.h"
#include "server/routes/RewardNetwork.h"

#include <httplib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class RewardCallbacks {
public:
    using Log = std::function<void(const std::string&)>;

    RewardCallbacks(const std::vector<RewardNetwork>& networks, CourseStore& store, Log log, std::function<int64_t()> now);

    void Register(httplib::Server& server);

    // What a GET callback's signature covers.
    static std::string CanonicalQuery(const std::multimap<std::string, std::string>& parameters,
        const std::string& signatureParameter);
    // Lower-case hex HMAC-SHA256 of `message`.
    static std::string Sign(const std::string& secret, const std::string& message);

private:
    void Handle(const httplib::Request& request, httplib::Response& response);

    std::map<std::string, RewardNetwork> networks;
    CourseStore& store;
    Log log;
    std::function<int64_t()> now;
};
