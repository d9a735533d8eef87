#pragma once

// The reward callback a real offerwall or ad network's server makes to the course
// server when a user earned points: a POST to "/demo/reward" with the shared secret
// and a fresh transaction id, so a replay of the same callback credits nothing twice.
// Every callback's end is traced as a "reward" record (never the secret).

#include <cstdint>
#include <string>

class IHttpClient;
class ITrace;

class SimulatedRewardCallback {
public:
    // serverBase: the course server's address ("http://127.0.0.1:8080").
    SimulatedRewardCallback(IHttpClient* http, ITrace* trace, std::string serverBase, std::string secret);

    // False with a reason when the callback cannot be sent.
    bool Post(const std::string& source, const std::string& userId, std::int64_t points, std::string* why);

    static std::string NewTransactionId();

private:
    IHttpClient* http;
    ITrace* trace;
    std::string serverBase;
    std::string secret;
};
