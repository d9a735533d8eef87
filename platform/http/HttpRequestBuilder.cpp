/*
 * Turns an address, headers and, for a POST, a form into a request ready to send, or into null
 * plus a reason. Both builders run the same checks before they move anything into the request, so
 * a refused call never yields a half-filled one. A POST takes its body, content type and field
 * names from the form.
 */
#include "platform/http/HttpRequestBuilder.h"

#include "platform/http/Url.h"

#include <algorithm>
#include <cctype>

namespace {

// The size test comes first because std::equal reads b for the full length of a. The casts matter
// too: tolower is undefined for a negative char.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns false so that a check can store its reason and fail in one statement; a null error just
// drops the reason.
bool Fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return false;
}

bool CheckCommon(const std::string& url, const HttpHeaders& headers, std::string* error)
{
    if (!IsAbsoluteHttpUrl(url))
        return Fail(error, "not an absolute http(s) address");
    for (const auto& [name, value] : headers) {
        if (auto problem = CheckHeader(name, value))
            return Fail(error, *problem);
    }
    return true;
}

} // namespace

std::optional<std::string> CheckHeader(const std::string& name, const std::string& value)
{
    if (name.empty())
        return "empty header name";
    for (const char c : name) {
        if (c == '\r' || c == '\n' || c == '\0' || c == ':' || c == ' ' || c == '\t')
            return "a header name holds a forbidden character";
    }
    // Values are never quoted in messages: they may hold tokens.
    for (const char c : value) {
        // An empty value passes, and so do spaces, tabs and colons, which are refused in names.
        if (c == '\r' || c == '\n' || c == '\0')
            return "value of header " + name + " holds a line break";
    }
    return std::nullopt;
}

std::optional<HttpRequest> BuildGet(std::string url, HttpHeaders headers, std::string* error)
{
    if (!CheckCommon(url, headers, error))
        return std::nullopt;
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

std::optional<HttpRequest> BuildPost(std::string url, HttpHeaders headers, const WebForm& form, std::string* error)
{
    if (!CheckCommon(url, headers, error))
        return std::nullopt;
    // The headers were checked above, so a malformed Content-Type still refuses the request
    // although it would be dropped here.
    std::erase_if(headers, [](const auto& header) { return EqualsIgnoringCase(header.first, "Content-Type"); });
    EncodedForm encoded = form.Encode();
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(encoded.body);
    request.contentType = std::move(encoded.contentType);
    request.multipart = encoded.multipart;
    request.keepAlive = true;
    // Names keep the form's order and repeats; the values are left out.
    for (const auto& field : form.Fields())
        request.formFieldNames.push_back(field.name);
    return request;
}
