/*
 * Credits points to a user when a reward network calls back by GET or POST. Callback finds the
 * network by the name in the path, checks the source address and then the signature, and only
 * after that reads the user, the amount and the transaction id. The store's Reward then decides
 * the outcome and the balance to report. This order must stay: no field of the request may reach
 * the store before the signature has matched. Each refusal writes a log line and counts one
 * outcome before it replies.
 */
#include "server/routes/RewardCallbacks.h"

#include "server/routes/Routes.h"

#include "platform/http/Url.h"
#include "server/Crypto.h"
#include "server/DecimalId.h"
#include "server/store/PointsLedger.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using json = nlohmann::json;
using Routes::Reply;

const std::string textForbidden = "غير مسموح";
const std::string textNotFound = "الصفحة المطلوبة غير موجودة";
const std::string textBalanceFull = "لا يمكن إضافة هذه النقاط إلى رصيدك";

void Refuse(httplib::Response& response, int status, const std::string& message)
{
    Routes::ErrorReply(response, status, message);
}

// A transaction id: 1 to 64 letters, digits, '-', '_' or '.'.
bool PlainTransactionId(const std::string& tid)
{
    if (tid.empty() || tid.size() > 64) {
        return false;
    }
    // The narrow set also keeps blanks and line breaks out of the log, where Callback writes the
    // id just as it came.
    return std::all_of(tid.begin(), tid.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
}

std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

namespace RewardSignature {

// Builds the text that a GET callback signs. The signature's own parameter is left out, since it
// cannot cover itself: with "sig" as that parameter, "uid=7&sig=ab&amount=50" becomes
// "amount=50&uid=7".
std::string CanonicalQuery(const std::multimap<std::string, std::string>& parameters,
    const std::string& signatureParameter)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : parameters) {
        if (name != signatureParameter) {
            pairs.emplace_back(PercentEncodeFormComponent(name), PercentEncodeFormComponent(value));
        }
    }
    // Sorted after encoding, by name and then by value, so the order of arrival does not matter. A
    // network has to encode and sort the same way to reach the same digest. Repeated parameters
    // all stay in the text.
    std::sort(pairs.begin(), pairs.end());
    std::string text;
    for (const auto& [name, value] : pairs) {
        text += (text.empty() ? "" : "&") + name + "=" + value;
    }
    return text;
}

std::string Sign(const std::string& secret, const std::string& message)
{
    static constexpr char hex[] = "0123456789abcdef";
    const std::string digest = Crypto::HmacSha256(secret, message);
    std::string out;
    // Two lower-case hex digits per byte, the high half first: 0xAF becomes "af". The unsigned
    // type keeps the shift from giving a negative index.
    for (unsigned char c : digest) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace RewardSignature

namespace {

void Callback(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    using Routes::LogSafe;
    using namespace RewardSignature;
    const auto& log = context.log;
    const std::string name = request.matches.size() > 1 ? request.matches[1].str() : std::string();
    const auto& networks = context.config.rewardNetworks;
    auto found = std::find_if(networks.begin(), networks.end(), [&](const RewardNetwork& n) { return n.name == name; });
    if (found == networks.end()) {
        log("reward callback refused: unknown network " + LogSafe(name));
        context.CountReward("unknown_network");
        Refuse(response, 404, textNotFound);
        return;
    }
    const RewardNetwork& network = *found;
    // With an empty list, every address goes on to the signature check. Otherwise the address must
    // equal an entry as text; ranges and prefixes are not understood.
    if (!network.allowFrom.empty()
        && std::find(network.allowFrom.begin(), network.allowFrom.end(), request.remote_addr) == network.allowFrom.end()) {
        log("reward callback refused (" + network.name + "): source address " + LogSafe(request.remote_addr) + " not allowed");
        context.CountReward("forbidden");
        Refuse(response, 403, textForbidden);
        return;
    }

    // What is signed, what carries the signature, and where the fields are read from.
    std::multimap<std::string, std::string> fields;
    std::string signature;
    std::string signedText;
    const bool post = request.method == "POST";
    if (post) {
        // A POST signs its body byte for byte, so it must be taken as received, before any
        // parsing. The signature comes from the header, or from the parameter when the header is
        // missing or empty.
        signedText = request.body;
        signature = request.get_header_value("X-Signature");
        if (signature.empty() && request.has_param(network.signatureParameter)) {
            signature = request.get_param_value(network.signatureParameter);
        }
    } else {
        // Here `fields` still holds the signature's parameter; CanonicalQuery skips it when it
        // builds the signed text.
        fields.insert(request.params.begin(), request.params.end());
        signature = request.get_param_value(network.signatureParameter);
        signedText = CanonicalQuery(fields, network.signatureParameter);
    }
    // Compared as digests of the expected and the given text: a short or a wrong one fails alike.
    if (signature.empty() || !Crypto::ConstantTimeEquals(Sign(network.secret, signedText), Lower(signature))) {
        log("reward callback refused (" + network.name + "): " + (signature.empty() ? "no signature" : "bad signature"));
        context.CountReward("forbidden");
        Refuse(response, 403, textForbidden);
        return;
    }
    if (post) {
        // Only the signed body counts: fields in the address are not covered by the signature.
        const std::string type = request.get_header_value("Content-Type");
        // Only the start is compared, so "application/json; charset=utf-8" counts as JSON. Any
        // other type, or none, is read as a form.
        if (type.rfind("application/json", 0) == 0) {
            // With exceptions turned off, broken JSON gives a discarded value. That is no object
            // either, so it takes the same 400 as an array or a bare number.
            json body = json::parse(request.body, nullptr, false);
            if (!body.is_object()) {
                log("reward callback refused (" + network.name + "): body is no JSON object");
                context.CountReward("bad_request");
                Refuse(response, 400, Routes::textBadRequest);
                return;
            }
            for (const auto& [key, value] : body.items()) {
                // Whole numbers become text (50 gives "50"), so JSON and form fields go through
                // the same checks below. Fractions, booleans, null and nested values are dropped,
                // and a required field sent that way counts as missing.
                if (value.is_string()) {
                    fields.emplace(key, value.get<std::string>());
                } else if (value.is_number_integer() || value.is_number_unsigned()) {
                    fields.emplace(key, value.dump());
                }
            }
        } else {
            httplib::Params params;
            httplib::detail::parse_query_text(request.body, params);
            fields.insert(params.begin(), params.end());
        }
    }
    auto field = [&](const std::string& key) -> std::optional<std::string> {
        if (fields.count(key) != 1) {
            return std::nullopt; // missing, or given twice
        }
        return fields.find(key)->second;
    };
    const auto userText = field(network.userParameter);
    const auto amountText = field(network.amountParameter);
    const auto tid = field(network.transactionParameter);
    const auto parsedUser = userText ? ParseDecimalDigits(*userText) : std::nullopt;
    const auto parsedAmount = amountText ? ParseDecimalDigits(*amountText, 10) : std::nullopt;
    // An amount of 0 or one above the highest balance is a bad request, whoever the user is. An
    // amount within the range that would lift this user's balance too far is found by the store
    // and answered 422.
    if (!parsedUser || !parsedAmount || *parsedAmount < 1 || *parsedAmount > PointsLedger::maxBalance || !tid
        || !PlainTransactionId(*tid)) {
        log("reward callback refused (" + network.name + "): bad fields");
        context.CountReward("bad_request");
        Refuse(response, 400, Routes::textBadRequest);
        return;
    }
    const int64_t userId = *parsedUser;
    const int64_t amount = *parsedAmount;
    const RewardOutcome outcome = context.store.Reward(userId, amount, network.name, *tid, context.Now());
    switch (outcome.kind) {
    case RewardOutcome::unknownUser:
        log("reward callback refused (" + network.name + "): unknown user " + std::to_string(userId));
        context.CountReward("unknown_user");
        Refuse(response, 404, Routes::textUnknownUser);
        return;
    case RewardOutcome::overflow:
        log("reward callback refused (" + network.name + "): user " + std::to_string(userId) + " balance would pass the cap");
        context.CountReward("overflow");
        Refuse(response, 422, textBalanceFull);
        return;
    // A repeat is no error: it breaks out to the same 200 as a first credit. A network that sends
    // again after losing the reply thus gets a success and the balance, and nothing is added
    // twice.
    case RewardOutcome::repeated:
        log("reward callback repeated (" + network.name + "): " + *tid + " credited nothing");
        context.CountReward("repeated");
        break;
    case RewardOutcome::credited:
        log("reward callback (" + network.name + "): user " + std::to_string(userId) + " +" + std::to_string(amount));
        context.CountReward("credited");
        break;
    }
    Reply(response, 200, json {{"message", "Success"}, {"points", outcome.balance}});
}

} // namespace

namespace Routes {

void RegisterRewardCallbacks(httplib::Server& server, const RouteContext& context)
{
    // The name needs at least one character. Both methods share one handler, which tells them
    // apart by request.method, and `context` is held by reference, so it must outlive the server.
    const std::string path = "/callbacks/reward/([^/]+)";
    server.Get(path, [&context](const httplib::Request& q, httplib::Response& r) { Callback(context, q, r); });
    server.Post(path, [&context](const httplib::Request& q, httplib::Response& r) { Callback(context, q, r); });
}

} // namespace Routes
