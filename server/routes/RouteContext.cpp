/*
 * Helpers that the route handlers share: JSON replies, form fields, ids and country codes, log
 * text and the check of the session token. PathId and Authenticate write the error reply
 * themselves when they return nullopt, so a handler must then return without writing another.
 */
#include "server/routes/RouteContext.h"

#include "server/DecimalId.h"

namespace Routes {

namespace {

// Accepts lower case only, and an empty text as well, so the caller checks the length itself.
bool IsHex(const std::string& text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string Dump(const json& value)
{
    // Stored texts came from outside; a bad byte must not break the reply.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Reply(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    response.set_content(Dump(body), "application/json; charset=utf-8");
}

void ErrorReply(httplib::Response& response, int status, const std::string& message)
{
    Reply(response, status, json {{"message", message}, {"status", 0}});
}

// Looks among the parameters first, then among multipart parts; a field that is present but empty
// comes back as an empty text, not as nullopt.
std::optional<std::string> FormField(const httplib::Request& request, const std::string& name)
{
    if (request.has_param(name)) {
        return request.get_param_value(name);
    }
    if (request.has_file(name)) {
        return request.get_file_value(name).content;
    }
    return std::nullopt;
}

std::optional<int64_t> ParseId(const std::string& text)
{
    return ParseDecimalDigits(text);
}

std::optional<int64_t> PathId(const httplib::Request& request, httplib::Response& response)
{
    auto id = request.matches.size() > 1 ? ParseId(request.matches[1].str()) : std::nullopt;
    if (!id) {
        ErrorReply(response, 400, textBadId);
    }
    return id;
}

std::optional<std::string> CountryCode(const std::optional<std::string>& text)
{
    if (!text || text->size() != 2) {
        return std::nullopt;
    }
    std::string code = *text;
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c < 'A' || c > 'Z') {
            return std::nullopt;
        }
    }
    return code;
}

// The cast matters where char is signed: bytes from 0x80 up would count as below 0x20 and turn
// into '?'. A text of 250 bytes gives its first 200 and "...".
std::string LogSafe(const std::string& text)
{
    std::string out;
    for (char c : text.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return text.size() > 200 ? out + "..." : out;
}

} // namespace Routes

std::optional<int64_t> RouteContext::Authenticate(const httplib::Request& request, httplib::Response& response) const
{
    using namespace Routes;
    const std::string header = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.rfind(prefix, 0) != 0) {
        Log("refused " + LogSafe(request.path) + ": no bearer token");
        ErrorReply(response, 401, textSignInFirst);
        return std::nullopt;
    }
    const std::string token = header.substr(prefix.size());
    std::optional<int64_t> userId;
    // Only a text shaped like a token, 64 lower-case hex digits, costs a query; anything else gets
    // the same reply as an unknown session.
    if (token.size() == 64 && IsHex(token)) {
        userId = store.UserForSession(token, Now());
    }
    if (!userId) {
        Log("refused " + LogSafe(request.path) + ": unknown session");
        ErrorReply(response, 401, textSignInFirst);
        return std::nullopt;
    }
    return userId;
}
