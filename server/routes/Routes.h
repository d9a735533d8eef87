#pragma once

// The groups of routes of the course server; each adds its own to the server.

#include "server/routes/PictureCache.h"
#include "server/routes/RouteContext.h"

#include <httplib.h>

namespace Routes {

// "/api/auth/fblogin", "/api/auth/glogin", "/api/auth/logout" and "/api/auth/updateDeviceToken".
void RegisterSessions(httplib::Server& server, const RouteContext& context);
// The course lists, topics, courses and their lessons, and the share text.
void RegisterCatalogue(httplib::Server& server, const RouteContext& context);
// Lessons, exams and certificates bought with points.
void RegisterPurchases(httplib::Server& server, const RouteContext& context);
// "/api/profile" and "/api/profile/change".
void RegisterProfile(httplib::Server& server, const RouteContext& context);
// The course pictures and avatars under "/media/", made once and kept in `pictures`.
void RegisterMedia(httplib::Server& server, const RouteContext& context, PictureCache& pictures);
// What the demo stands in for: the reward network's callback and the geolocation service.
// The reward callback only when the settings say "demo"; the geolocation stand-in always.
void RegisterDemoServices(httplib::Server& server, const RouteContext& context, bool demoRewards);
// "/callbacks/reward/{network}": signed credits from the offer networks of the settings.
void RegisterRewardCallbacks(httplib::Server& server, const RouteContext& context);
// "/healthz" and "/readyz" for a load balancer.
void RegisterHealth(httplib::Server& server, const RouteContext& context);

} // namespace Routes
