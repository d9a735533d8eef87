#pragma once
// Sends the IP-geolocation request of the settings' host (traced like server requests).
// Both the sign-in controller and the country picker ask through here and read the
// reply themselves.

#include <functional>

struct HttpRequest;
struct HttpResponse;

using CountryLookupHandler = std::function<void(const HttpRequest& request, const HttpResponse* response)>;

// False, after a log line saying why, when the request could not be built or sent.
bool SendCountryLookup(const char* caller, CountryLookupHandler onReply);
