#pragma once

// The HTTP client as the app sees it. Requests are sent from the frame thread;
// their completions run on the frame thread, only inside DeliverCompletions,
// in the order the replies arrived.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Which redirects a request may follow. None re-sends a body: a 307 or 308
// answer to a request with a body ends it.
enum class RedirectPolicy {
    // Only to the same scheme, host and port: the course server and the geolocation
    // host, whose requests carry tokens and identities.
    sameOrigin,
    // To any https address: pictures, which carry nothing of the user's.
    httpsOnly,
};

struct HttpRequest {
    std::string method; // "GET" or "POST"
    std::string url;
    HttpHeaders headers; // in order
    std::string body;
    std::string contentType; // set from the form when sending
    bool keepAlive = false; // POST asks for a kept-alive connection
    std::vector<std::string> formFieldNames; // for the trace
    bool multipart = false;
    RedirectPolicy redirects = RedirectPolicy::sameOrigin;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    HttpHeaders headers;
    // Bytes of the body as they came over the wire: fewer than body.size() when the
    // server compressed it (the body is always the decoded one).
    std::size_t wireBytes = 0;
};

// response is null when the transfer failed and no reply came.
using HttpCompletion = std::function<void(const HttpRequest& request, const HttpResponse* response)>;
// A request of a chain went out (see SendAfter).
using HttpStarted = std::function<void(const HttpRequest& request)>;

class HttpRequestHandle {
public:
    virtual ~HttpRequestHandle() = default;
    // Drops the completion; safe after the completion ran and after the client is gone.
    virtual void Cancel() = 0;
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // Frame thread. Dropping the returned handle does not cancel the request.
    virtual std::shared_ptr<HttpRequestHandle> Send(HttpRequest request, HttpCompletion done) = 0;
    // Frame thread. Sends `request` as soon as the request behind `previous` is no longer
    // in flight (answered, failed or cancelled), from the client's side, without waiting
    // for the frame thread to hear of it; at once when it already is. So requests that must
    // go one at a time leave no gap between them. `started` (may be empty) runs on the
    // frame thread when the request goes out: at once, or inside DeliverCompletions right
    // after the completion of `previous`; never once the request is cancelled. Cancelling
    // a request that waits drops it unsent. Null when this client cannot chain: the
    // caller sends the request itself once `previous` is delivered.
    virtual std::shared_ptr<HttpRequestHandle> SendAfter(const HttpRequestHandle& previous, HttpRequest request,
                                                         HttpCompletion done, HttpStarted started) {
        (void)previous, (void)request, (void)done, (void)started;
        return nullptr;
    }
    // Frame thread, once per frame: runs queued completions in arrival order.
    virtual void DeliverCompletions() = 0;
    // Sent (or waiting to be, after another) and not yet delivered (cancelled requests are
    // not counted).
    virtual std::size_t InFlight() const = 0;
};
