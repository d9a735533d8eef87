/*
 * Turns a host name into the HTTP request for the country lookup, and a reply into the country
 * text; both steps are stateless, and sending is the caller's part.
 */
#include "platform/services/IpGeolocation.h"

#include "platform/http/HttpRequestBuilder.h"
#include "platform/json/JsonReader.h"

std::optional<HttpRequest> IpGeolocation::BuildRequest(std::string_view host, std::string* error)
{
    if (host.empty()) {
        if (error)
            *error = "no geolocation host is set";
        return std::nullopt;
    }
    // The host goes straight into the address, so "example.com/x" would move the path; ':' passes,
    // so "example.com:8443" works.
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' || u <= 0x20 || u == 0x7F) {
            if (error)
                *error = "the geolocation host is not a plain host name";
            return std::nullopt;
        }
    }
    return BuildGet("https://" + std::string(host) + "/json/", {}, error);
}

std::optional<std::string> IpGeolocation::ReadCountry(const HttpResponse* response)
{
    if (!response)
        return std::nullopt;
    const auto object = ParseJsonObject(response->body);
    if (!object)
        return std::nullopt;
    return ReadMemberText(*object, "country");
}
