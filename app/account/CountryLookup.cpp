/*
 * Builds the geolocation request from the configured host, sends it through the app's shared HTTP
 * client and passes the outcome to the caller's handler. Both the request and its reply are
 * recorded when a trace is present. The handler runs only if this returned true, so callers handle
 * a false result themselves.
 */
#include "app/account/CountryLookup.h"

#include <nlohmann/json.hpp>
#include <string>

#include "app/core/AppServices.h"
#include "platform/http/HttpClient.h"
#include "platform/services/IpGeolocation.h"
#include "platform/system/Log.h"
#include "platform/system/Trace.h"

bool SendCountryLookup(const char* caller, CountryLookupHandler onReply) {
    AppServices& services = AppServices::Get();
    std::string error;
    std::optional<HttpRequest> request = IpGeolocation::BuildRequest(services.config.geolocationHost, &error);
    // The error text is filled for a failed build; a built request without a client gets its own
    // message.
    if (!request || !services.http) {
        LogError(std::string(caller) + ": geolocation request not sent: " + (request ? std::string("no HTTP client") : error));
        return false;
    }
    if (services.trace) services.trace->Record("request", DescribeRequest(*request));
    services.http->Send(std::move(*request), [onReply = std::move(onReply)](const HttpRequest& sent, const HttpResponse* response) {
        // The trace is fetched again when the reply arrives rather than captured at sending.
        if (ITrace* trace = AppServices::Get().trace) {
            nlohmann::json fields = {{"method", sent.method}, {"url", sent.url}};
            // A missing reply is traced with a null status, which keeps it distinct from any HTTP
            // status.
            fields["status"] = response ? nlohmann::json(response->status) : nlohmann::json(nullptr);
            trace->Record("reply", fields);
        }
        if (!response) LogWarning("Geolocation request: no reply");
        if (onReply) onReply(sent, response);
    });
    return true;
}
