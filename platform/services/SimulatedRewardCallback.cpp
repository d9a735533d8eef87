/*
 * Reports earned points to the course server as a form POST and traces how it ended. Post first
 * checks the client, the user id and the address, and sends nothing if one is unusable. The
 * server's verdict comes through the completion callback, so a true result only means the request
 * was handed to the client.
 */
#include "platform/services/SimulatedRewardCallback.h"

#include "platform/http/HttpRequestBuilder.h"
#include "platform/system/Log.h"
#include "platform/system/Trace.h"

#include <nlohmann/json.hpp>

#include <random>

SimulatedRewardCallback::SimulatedRewardCallback(IHttpClient* http, ITrace* trace, std::string serverBase, std::string secret)
    : http(http)
    , trace(trace)
    , serverBase(std::move(serverBase))
    , secret(std::move(secret))
{
}

std::string SimulatedRewardCallback::NewTransactionId()
{
    // One generator per thread, seeded once, needs no lock.
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 2; ++word) {
        std::uint64_t bits = generator();
        // Each 64-bit word gives 16 digits, lowest four bits first: 0x1f becomes "f1" and fourteen
        // zeros. Two words make a 32-character id.
        for (int i = 0; i < 16; ++i, bits >>= 4)
            id += digits[bits & 0xf];
    }
    return id;
}

bool SimulatedRewardCallback::Post(const std::string& source, const std::string& userId, std::int64_t points, std::string* why)
{
    if (!http) {
        if (why)
            *why = "no HTTP client";
        return false;
    }
    if (userId.empty()) {
        if (why)
            *why = "a user id set on the service (none is)";
        return false;
    }
    const std::string tid = NewTransactionId();
    WebForm form;
    form.AddField("uid", userId);
    form.AddField("points", std::to_string(points));
    form.AddField("source", source);
    form.AddField("tid", tid);
    std::string error;
    auto request = BuildPost(serverBase + "/demo/reward", { { "X-Demo-Secret", secret } }, form, &error);
    if (!request) {
        if (why)
            *why = "a usable server address (" + error + ")";
        return false;
    }
    // The callback captures this pointer and copies of the values rather than the object itself,
    // so it does not depend on the object's lifetime.
    ITrace* out = trace;
    http->Send(std::move(*request), [out, source, userId, points, tid](const HttpRequest&, const HttpResponse* response) {
        nlohmann::json fields { { "source", source }, { "user", userId }, { "tid", tid }, { "points", points } };
        std::string outcome = "no_reply";
        if (response) {
            // With exceptions off, a malformed body yields a discarded value; the is_object checks
            // then skip the optional fields.
            auto body = nlohmann::json::parse(response->body, nullptr, false);
            outcome = response->status == 200 ? "credited" : "refused";
            fields["status"] = response->status;
            if (body.is_object() && body.contains("points") && body["points"].is_number_integer())
                fields["balance"] = body["points"];
            if (body.is_object() && body.contains("message") && body["message"].is_string())
                fields["message"] = body["message"];
        }
        fields["outcome"] = outcome;
        LogInfo("Reward callback (" + source + ", " + std::to_string(points) + " points): " + outcome);
        if (out)
            out->Record("reward", fields);
    });
    return true;
}
