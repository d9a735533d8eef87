#pragma once

// The IP-geolocation web service: GET "https://" + host + "/json/" with no
// headers and no body; the reply is a JSON object whose "country" holds the
// country code. TLS peers are verified by the HTTP client (which may be given an
// extra CA file for a demo service).

#include "platform/http/HttpClient.h"

#include <optional>
#include <string>
#include <string_view>

class IpGeolocation {
public:
    // None, with the reason in `error`, when the host is empty or holds anything
    // that would change the address beyond the host (a path, query, user part or space).
    static std::optional<HttpRequest> BuildRequest(std::string_view host, std::string* error);

    // The reply's "country" as text (possibly empty), or none when there is no
    // reply, the body is no JSON object, or it has no "country".
    static std::optional<std::string> ReadCountry(const HttpResponse* response);
};
