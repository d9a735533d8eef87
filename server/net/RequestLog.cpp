/*
 * Produces the pieces of the request log: labels, lines and request ids. RouteLabel and
 * MethodLabel reduce whatever a client sends to a fixed set of names, so arbitrary paths and
 * methods do not multiply the labels. RequestLine and MessageLine print their input as plain text
 * or as one JSON object. The shared state is a label table built once and an atomic id counter, so
 * threads need no lock of their own.
 */
#include "server/net/RequestLog.h"

#include "platform/system/UtcTimestamp.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

// An empty `parameter` means the path has to equal `prefix` exactly.
struct Route {
    std::string_view prefix;
    // The last segment is a parameter: anything up to the end without a "/".
    std::string_view parameter;
};

// Every route the server registers, by its pattern.
constexpr std::array routes {
    Route {"/api/college/featured_courses", {}},
    Route {"/api/college/top_selling_courses", {}},
    Route {"/api/college/new_courses", {}},
    Route {"/api/college/topics", {}},
    Route {"/api/college/topic_courses/", ":id"},
    Route {"/api/college/user_courses", {}},
    Route {"/api/college/show_course/", ":id"},
    Route {"/api/college/course_lessons/", ":id"},
    Route {"/api/college/user_course_lessons/", ":id"},
    Route {"/api/college/sharttext", {}},
    Route {"/api/college/purchase_exam/", ":id"},
    Route {"/api/college/purchase_certificate/", ":id"},
    Route {"/api/college/purchase_exam_and_certificate/", ":id"},
    Route {"/api/college/purchase_lesson/", ":id"},
    Route {"/api/auth/fblogin", {}},
    Route {"/api/auth/glogin", {}},
    Route {"/api/auth/logout", {}},
    Route {"/api/auth/updateDeviceToken", {}},
    Route {"/api/profile", {}},
    Route {"/api/profile/change", {}},
    Route {"/media/course/", ":file"},
    Route {"/media/avatar/", ":file"},
    Route {"/media/lesson/", ":file"},
    Route {"/demo/reward", {}},
    Route {"/json/", {}},
    Route {"/healthz", {}},
    Route {"/readyz", {}},
    Route {"/metrics", {}},
};

// Patterns with their parameter spelled out, made once.
const std::array<std::string, routes.size()>& Labels()
{
    // Initialisation of a local static is thread-safe. RouteLabel returns views into these
    // strings, so they must stay unchanged while the program runs.
    static const auto labels = [] {
        std::array<std::string, routes.size()> made;
        for (size_t i = 0; i < routes.size(); ++i) {
            made[i] = std::string(routes[i].prefix) + std::string(routes[i].parameter);
        }
        return made;
    }();
    return labels;
}

} // namespace

namespace RequestLog {

std::string_view RouteLabel(std::string_view path)
{
    const auto& labels = Labels();
    for (size_t i = 0; i < routes.size(); ++i) {
        const Route& route = routes[i];
        // "/api/college/show_course/42" gives "/api/college/show_course/:id". Without the 42, or
        // with "/x" after it, the path is unmatched, because a parameter needs at least one
        // character and no slash.
        if (route.parameter.empty()) {
            if (path == route.prefix) {
                return labels[i];
            }
        } else if (path.size() > route.prefix.size() && path.substr(0, route.prefix.size()) == route.prefix
            && path.find('/', route.prefix.size()) == std::string_view::npos) {
            return labels[i];
        }
    }
    return "unmatched";
}

std::string_view MethodLabel(std::string_view method)
{
    static constexpr std::array<std::string_view, 9> known {
        "GET", "POST", "HEAD", "PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
    // The comparison is case-sensitive, so "get" becomes "other". The view returned refers to the
    // constant, not to the caller's `method`.
    for (const auto name : known) {
        if (method == name) {
            return name;
        }
    }
    return "other";
}

std::string RequestLine(const RequestRecord& record, bool json)
{
    const double millis = record.seconds * 1000;
    if (json) {
        // ordered_json keeps the fields in this order. Rounding leaves three decimals: 0.0123456 s
        // is 12.3456 ms, which becomes 12346 / 1000 = 12.346.
        nlohmann::ordered_json line = {{"time", UtcTimestampNow()}, {"method", record.method}, {"route", record.route},
            {"status", record.status}, {"ms", std::round(millis * 1000) / 1000}, {"bytes", record.bytes},
            {"request_id", record.requestId}};
        // Invalid UTF-8 is replaced, where the default handler would throw. The indent of -1 keeps
        // the object on one line.
        return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    char timing[32];
    std::snprintf(timing, sizeof timing, " %.3fms ", millis);
    std::string line;
    line.reserve(96);
    // The plain form reads like "GET /healthz 200 0.412ms 15B id=abc"; the spaces around the time
    // come from `timing`.
    line.append(record.method).append(" ").append(record.route).append(" ").append(std::to_string(record.status));
    line.append(timing).append(std::to_string(record.bytes)).append("B id=").append(record.requestId);
    return line;
}

std::string MessageLine(std::string_view message, bool json)
{
    if (!json) {
        return std::string(message);
    }
    nlohmann::ordered_json line = {{"time", UtcTimestampNow()}, {"message", message}};
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string NewRequestId()
{
    // Random high half, zero low half, drawn once per process, so ids of different runs are
    // unlikely to meet.
    static const uint64_t prefix = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32 | device()) & 0xFFFFFFFF00000000ULL;
    }();
    static std::atomic<uint64_t> next {0};
    // The counter fills the low half: prefix abcd123400000000 and count 5 give abcd123400000005.
    // Relaxed order is enough, since only the uniqueness of each count matters.
    const uint64_t id = prefix ^ next.fetch_add(1, std::memory_order_relaxed);
    // Sixteen hex digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
    return text;
}

std::optional<std::string> AcceptedRequestId(std::string_view given)
{
    // An id is taken whole or refused, never shortened: 36 characters pass, 37 do not.
    if (given.empty() || given.size() > 36) {
        return std::nullopt;
    }
    for (const char c : given) {
        // Without spaces, quotes or line breaks, a client's id cannot split a plain log line or
        // forge another field.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!plain) {
            return std::nullopt;
        }
    }
    return std::string(given);
}

} // namespace RequestLog
