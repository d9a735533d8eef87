#pragma once
// The one way the app talks to the course server. A request's address is
// ClientManager::apiPath followed by the path as it stands; requests that act for
// the signed-in user carry "Authorization: Bearer <session>"; form fields go in the
// order given, URL-encoded unless a value is longer than 256 UTF-16 units. The reply
// handler runs on the frame thread with the request and the reply (none when the
// transfer failed). Handlers read the body with ReadReplyObject whatever the status.
//
// Ids appended to a path go through PercentEncodePathSegment (platform/http/Url.h)
// first; ordinary ids are unchanged by it.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct HttpRequest;
struct HttpResponse;

struct ServerReply {
    const HttpRequest* request;
    const HttpResponse* response;  // none: no reply came
};

enum class Authorization { none, bearer };

using ServerReplyHandler = std::function<void(const ServerReply&)>;
using ServerFormFields = std::vector<std::pair<std::string, std::optional<std::string>>>;

// False (after a log line saying why) when the request could not be built or sent:
// an address that is not absolute, a field that is none, no HTTP client. The caller
// then shows its own toast; onReply never runs.
bool SendServerGet(const std::string& path, Authorization auth, ServerReplyHandler onReply);
bool SendServerPost(const std::string& path, Authorization auth, const ServerFormFields& fields,
                    ServerReplyHandler onReply);
// The same with headers of the caller's own after the authorisation; a "Content-Type"
// among them gives way to the form's own when the body is attached.
using ServerHeaders = std::vector<std::pair<std::string, std::string>>;
bool SendServerPost(const std::string& path, Authorization auth, const ServerFormFields& fields,
                    ServerReplyHandler onReply, const ServerHeaders& headers);

// The reply body as one JSON object; none when there is no reply or the body is no
// JSON object.
std::optional<nlohmann::json> ReadReplyObject(const ServerReply& reply);
