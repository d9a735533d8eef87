/*
 * Builds GET and POST requests to the course server, sends them through the shared HTTP client and
 * passes each outcome to the caller's handler. Both public senders add the headers, let a builder
 * check the request and end in Send, which also records the request and its reply in the trace. A
 * false result means nothing was sent and the handler will not run; after true, failure shows up
 * as a reply without a response.
 */
#include "app/core/ServerRequest.h"

#include <exception>

#include "app/core/AppServices.h"
#include "app/core/ClientManager.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpRequestBuilder.h"
#include "platform/http/WebForm.h"
#include "platform/json/JsonReader.h"
#include "platform/system/Log.h"
#include "platform/system/Trace.h"

namespace {

HttpHeaders HeadersFor(Authorization auth) {
    HttpHeaders headers;
    // With no session stored the header is still added, with nothing after "Bearer ".
    if (auth == Authorization::bearer)
        headers.emplace_back("Authorization", "Bearer " + ClientManager::Session.value_or(""));
    return headers;
}

bool Send(HttpRequest request, const std::string& path, ServerReplyHandler onReply) {
    AppServices& services = AppServices::Get();
    if (!services.http) {
        LogError("Request " + path + " not sent: no HTTP client");
        return false;
    }
    // Described before the next statement moves the request away.
    if (services.trace) services.trace->Record("request", DescribeRequest(request));
    // Path and handler move into the callback because it may run after this function has returned.
    // The trace is fetched again there instead of being kept from now.
    services.http->Send(std::move(request), [path, onReply = std::move(onReply)](const HttpRequest& sent,
                                                                                  const HttpResponse* response) {
        if (ITrace* trace = AppServices::Get().trace) {
            nlohmann::json fields = {{"method", sent.method}, {"url", sent.url}};
            // Both arms are made json so that the conditional has one type; a failed transfer is
            // recorded with a null status.
            fields["status"] = response ? nlohmann::json(response->status) : nlohmann::json(nullptr);
            trace->Record("reply", fields);
        }
        if (!response) LogWarning("Request " + path + ": no reply");
        if (!onReply) return;
        // A handler that throws must not unwind into the HTTP client's delivery loop.
        try {
            // The reply holds plain pointers to the client's objects, so a handler that needs them
            // later must copy what it uses.
            onReply(ServerReply{&sent, response});
        } catch (const std::exception& e) {
            LogError("Reply handler of " + path + " failed: " + e.what());
        } catch (...) {
            LogError("Reply handler of " + path + " failed");
        }
    });
    // Means handed to the client, not answered.
    return true;
}

}

bool SendServerGet(const std::string& path, Authorization auth, ServerReplyHandler onReply) {
    std::string error;
    std::optional<HttpRequest> request = BuildGet(ClientManager::apiPath + path, HeadersFor(auth), &error);
    if (!request) {
        LogWarning("Request " + path + " not built: " + error);
        return false;
    }
    return Send(std::move(*request), path, std::move(onReply));
}

bool SendServerPost(const std::string& path, Authorization auth, const ServerFormFields& fields,
                    ServerReplyHandler onReply) {
    // The explicit ServerHeaders{} selects the five-argument overload; leaving it out would make
    // this function call itself.
    return SendServerPost(path, auth, fields, std::move(onReply), ServerHeaders{});
}

bool SendServerPost(const std::string& path, Authorization auth, const ServerFormFields& fields,
                    ServerReplyHandler onReply, const ServerHeaders& headers) {
    WebForm form;
    for (const auto& [name, value] : fields) {
        // A field without a value stops the whole request before anything is sent, so the server
        // never sees a partial form.
        if (!form.AddField(name, value)) {
            LogWarning("Request " + path + " not built: field \"" + name + "\" has no value");
            return false;
        }
    }
    std::string error;
    HttpHeaders allHeaders = HeadersFor(auth);
    // The caller's headers are appended after the authorisation and do not replace it.
    allHeaders.insert(allHeaders.end(), headers.begin(), headers.end());
    std::optional<HttpRequest> request = BuildPost(ClientManager::apiPath + path, std::move(allHeaders), form, &error);
    if (!request) {
        LogWarning("Request " + path + " not built: " + error);
        return false;
    }
    return Send(std::move(*request), path, std::move(onReply));
}

std::optional<nlohmann::json> ReadReplyObject(const ServerReply& reply) {
    // Only a missing response is ruled out here; the status is not looked at, so an error reply
    // with a JSON object body is returned too.
    if (!reply.response) return std::nullopt;
    return ParseJsonObject(reply.response->body);
}
