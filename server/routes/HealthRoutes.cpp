// What a load balancer asks: whether the process answers, and whether it should get requests.

#include "server/routes/Routes.h"

namespace Routes {

namespace {

void Health(httplib::Response& response)
{
    // The process answers: nothing more is checked, so a database outage does not get it restarted.
    Reply(response, 200, json {{"status", "ok"}});
}

void Readiness(const RouteContext& context, httplib::Response& response)
{
    if (context.stopping) {
        Reply(response, 503, json {{"status", "stopping"}});
        return;
    }
    if (!context.database.Ready()) {
        Reply(response, 503, json {{"status", "database unavailable"}});
        return;
    }
    Reply(response, 200, json {{"status", "ready"}});
}

} // namespace

void RegisterHealth(httplib::Server& server, const RouteContext& context)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    server.Get("/healthz", [](const Request&, Response& r) { Health(r); });
    server.Get("/readyz", [&context](const Request&, Response& r) { Readiness(context, r); });
}

} // namespace Routes
