#pragma once

// What every group of routes needs: the parts of the server a route reads, the
// JSON replies, a request's form fields and path id, and its signed-in user.

#include "server/config/ServerConfig.h"
#include "server/routes/ListReplyCache.h"
#include "server/identity/IdentityVerifier.h"
#include "server/net/ServerMetrics.h"
#include "server/store/CourseStore.h"
#include "server/store/Database.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct RouteContext {
    CourseStore& store;
    Database& database;
    IdentityVerifier& verifier;
    const ServerConfig& config;
    // Where the server answers, for the addresses of pictures; known once it listens.
    const std::string& baseUrl;
    // Set when stopping: the load balancer sees the process as not ready while requests drain.
    const std::atomic<bool>& stopping;
    std::function<void(const std::string&)> log;
    std::function<int64_t()> clock;
    // Purchases and rewards are counted there; none when metrics are off.
    ServerMetrics* metrics = nullptr;
    // The course lists' replies while the catalogue stands.
    std::shared_ptr<ListReplyCache> listReplies = std::make_shared<ListReplyCache>();

    void Log(const std::string& line) const { log(line); }
    void CountPurchase(std::string_view outcome) const
    {
        if (metrics) {
            metrics->CountPurchase(outcome);
        }
    }
    void CountReward(std::string_view outcome) const
    {
        if (metrics) {
            metrics->CountReward(outcome);
        }
    }
    int64_t Now() const { return clock(); }

    // The signed-in user of a request, or an error reply already written.
    std::optional<int64_t> Authenticate(const httplib::Request& request, httplib::Response& response) const;
};

namespace Routes {

using json = nlohmann::json;

// Texts the app shows to the user as they come.
inline const std::string textSignInFirst = "يجب تسجيل الدخول اولا";
inline const std::string textBadId = "رقم غير صالح";
inline const std::string textBadRequest = "طلب غير صالح";
inline const std::string textServerError = "حدث خطأ في الخادم حاول مرة اخرى";
inline const std::string textUnknownCourse = "الدورة غير موجودة";
inline const std::string textUnknownUser = "المستخدم غير موجود";

std::string Dump(const json& value);
void Reply(httplib::Response& response, int status, const json& body);
void ErrorReply(httplib::Response& response, int status, const std::string& message);

// A list reply: {"data": [record, ...]}.
template <typename Records, typename ToJson>
void ReplyList(httplib::Response& response, const Records& records, ToJson toJson)
{
    json data = json::array();
    for (const auto& record : records) {
        data.push_back(toJson(record));
    }
    Reply(response, 200, json {{"data", data}});
}

std::optional<std::string> FormField(const httplib::Request& request, const std::string& name);
std::optional<int64_t> ParseId(const std::string& text);
// The id in the first path match; an error reply is written when it is no id.
std::optional<int64_t> PathId(const httplib::Request& request, httplib::Response& response);
// A two-letter country code, upper-cased; nullopt for anything else.
std::optional<std::string> CountryCode(const std::optional<std::string>& text);
// Paths go into log lines; keep them short and printable.
std::string LogSafe(const std::string& text);

} // namespace Routes
