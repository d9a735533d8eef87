// The outside services the demo stands in for: the reward network's server-to-server
// callback and the geolocation service on the TLS port.

#include "server/routes/Routes.h"

#include "server/Crypto.h"

namespace Routes {

namespace {

const std::string textForbidden = "غير مسموح";
const std::string textBalanceFull = "لا يمكن إضافة هذه النقاط إلى رصيدك";

// A reward's transaction id: 1 to 64 letters, digits, '-', '_' or '.'.
bool PlainTransactionId(const std::string& tid)
{
    if (tid.empty() || tid.size() > 64) {
        return false;
    }
    for (char c : tid) {
        // Spelled out as ASCII ranges, so the result does not depend on the locale and every byte
        // of a non-ASCII letter is refused.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// Credits points to a user for one transaction id. The secret is checked first, then the fields,
// and then the store decides. Each path through the handler counts one outcome and writes one
// reply.
void Reward(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    // Checked before anything else is read, so a caller without the secret learns nothing.
    if (!Crypto::ConstantTimeEquals(request.get_header_value("X-Demo-Secret"), context.config.rewardSecret)) {
        context.Log("reward refused: wrong or missing secret");
        context.CountReward("forbidden");
        ErrorReply(response, 403, textForbidden);
        return;
    }
    // A missing field is read as empty text, so it is treated just like one sent empty.
    auto userId = ParseId(FormField(request, "uid").value_or(""));
    auto points = ParseId(FormField(request, "points").value_or(""));
    const std::string source = FormField(request, "source").value_or("");
    const std::string tid = FormField(request, "tid").value_or("");
    // The optionals are tested before they are dereferenced, so that order matters. Points run
    // from 1 to 100000 inclusive: 100001 is refused. The source may hold any characters up to 64
    // bytes, which is why it is logged through LogSafe.
    if (!userId || !points || *points < 1 || *points > 100000 || source.empty() || source.size() > 64 || !PlainTransactionId(tid)) {
        context.Log("reward refused: bad fields");
        context.CountReward("bad_request");
        ErrorReply(response, 422, textBadRequest);
        return;
    }
    const RewardOutcome outcome = context.store.Reward(*userId, *points, source, tid, context.Now());
    // Refusals reply and return inside the switch; repeated and credited leave it for the shared
    // success reply.
    switch (outcome.kind) {
    case RewardOutcome::unknownUser:
        context.Log("reward refused: unknown user");
        context.CountReward("unknown_user");
        ErrorReply(response, 404, textUnknownUser);
        return;
    case RewardOutcome::overflow:
        context.Log("reward refused: user " + std::to_string(*userId) + " balance would overflow (" + LogSafe(source) + ")");
        context.CountReward("overflow");
        ErrorReply(response, 422, textBalanceFull);
        return;
    // A transaction seen before still gets status 200 and the balance, so a sender that retries is
    // told it succeeded though no points are added.
    case RewardOutcome::repeated:
        context.Log("reward repeated: " + LogSafe(source) + " " + LogSafe(tid) + " credited nothing");
        context.CountReward("repeated");
        break;
    case RewardOutcome::credited:
        context.Log("reward: user " + std::to_string(*userId) + " +" + std::to_string(*points) + " (" + LogSafe(source) + ")");
        context.CountReward("credited");
        break;
    }
    Reply(response, 200, json {{"message", "Success"}, {"points", outcome.balance}});
}

// Gives every caller the configured country; neither the request nor its address is looked at.
void Geolocation(const RouteContext& context, httplib::Response& response)
{
    Reply(response, 200, json {{"country", context.config.geoCountry}});
}

} // namespace

void RegisterDemoServices(httplib::Server& server, const RouteContext& context, bool demoRewards)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    // Without this flag the reward path is not registered at all, so Reward cannot be reached. The
    // geolocation route is there either way.
    if (demoRewards) {
        server.Post("/demo/reward", [&context](const Request& q, Response& r) { Reward(context, q, r); });
    }
    server.Get("/json/", [&context](const Request&, Response& r) { Geolocation(context, r); });
}

} // namespace Routes
