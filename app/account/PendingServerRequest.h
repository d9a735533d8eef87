/*
 * Builds GET and POST requests for the server and passes replies to a callback. Both senders end
 * in AccountSend, where a missing client or a failed build is logged and answered with false; the
 * callback then never runs. Once a request is handed over, failure arrives through the callback as
 * a null response, which AccountReadReplyObject turns into an empty result.
 */
#pragma once
// FIXME: stands in for the shared request helpers (app/core/ServerRequest.h) until they
// land; same conventions: base path + path, optional bearer header, form fields in order,
// a none field refuses the request, replies read as one JSON object.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/AppServices.h"
#include "app/core/ClientManager.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpRequestBuilder.h"
#include "platform/http/WebForm.h"
#include "platform/json/JsonReader.h"
#include "platform/system/Log.h"

// Both pointers are borrowed from the HTTP client's callback, so a handler that needs the data
// later must copy it.
struct AccountServerReply {
    const HttpRequest* request;
    const HttpResponse* response;
};

enum class AccountAuthorization { none, bearer };

using AccountServerFields = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline HttpHeaders AccountHeaders(AccountAuthorization auth) {
    HttpHeaders headers;
    // Without a session the header is still added, as "Bearer " with nothing after it.
    if (auth == AccountAuthorization::bearer)
        headers.emplace_back("Authorization", "Bearer " + ClientManager::Session.value_or(""));
    return headers;
}

inline bool AccountSend(std::optional<HttpRequest> request, const std::string& path, const std::string& error,
                        std::function<void(const AccountServerReply&)> onReply) {
    IHttpClient* http = AppServices::Get().http;
    if (!request || !http) {
        LogError("Request " + path + " not sent: " + (request ? std::string("no HTTP client") : error));
        return false;
    }
    http->Send(std::move(*request), [onReply = std::move(onReply)](const HttpRequest& req, const HttpResponse* res) {
        if (onReply) onReply(AccountServerReply{&req, res});
    });
    return true;
}

inline bool AccountSendGet(const std::string& path, AccountAuthorization auth,
                           std::function<void(const AccountServerReply&)> onReply) {
    std::string error;
    auto request = BuildGet(ClientManager::apiPath + path, AccountHeaders(auth), &error);
    return AccountSend(std::move(request), path, error, std::move(onReply));
}

inline bool AccountSendPost(const std::string& path, AccountAuthorization auth, const AccountServerFields& fields,
                            std::function<void(const AccountServerReply&)> onReply) {
    WebForm form;
    for (const auto& [name, value] : fields) {
        // A field without a value stops the whole request before anything is sent, so a caller has
        // to leave an optional field out of the list when it has nothing for it.
        if (!form.AddField(name, value)) {
            LogError("Request " + path + " not sent: field \"" + name + "\" has no value");
            return false;
        }
    }
    std::string error;
    auto request = BuildPost(ClientManager::apiPath + path, AccountHeaders(auth), form, &error);
    return AccountSend(std::move(request), path, error, std::move(onReply));
}

inline std::optional<nlohmann::json> AccountReadReplyObject(const AccountServerReply& reply) {
    if (!reply.response) return std::nullopt;
    // The status code is not looked at: an error reply whose body is a JSON object is returned
    // like any other.
    return ParseJsonObject(reply.response->body);
}
