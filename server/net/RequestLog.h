#pragma once

// The server's log lines: one per request (method, route pattern, status, time, bytes,
// request id) and the others, as text or as one JSON object per line; and the ids that
// tie a line to its reply's X-Request-Id.

#include <optional>
#include <string>
#include <string_view>

struct RequestRecord {
    std::string_view method;
    std::string_view route;
    int status = 0;
    double seconds = 0;
    size_t bytes = 0;
    std::string_view requestId;
};

namespace RequestLog {

// The pattern a path was routed by ("/api/college/show_course/:id"), from the server's
// fixed set of routes; "unmatched" for any other path, so outside text never becomes
// a label or a log field.
std::string_view RouteLabel(std::string_view path);
// The method as a label: one of HTTP's own, or "other" for whatever else a client sent.
std::string_view MethodLabel(std::string_view method);

std::string RequestLine(const RequestRecord& record, bool json);
// Any other line: as it is in text, {"time", "message"} in JSON.
std::string MessageLine(std::string_view message, bool json);

// A fresh id: 16 hexadecimal digits, unique in this process and unlikely across processes.
std::string NewRequestId();
// The id a client or load balancer sent, when it is short and plain (letters, digits,
// '-', '_', '.', at most 36 characters: a UUID fits, a session token does not).
std::optional<std::string> AcceptedRequestId(std::string_view given);

} // namespace RequestLog
