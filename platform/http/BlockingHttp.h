#pragma once
// One blocking HTTP call with libcurl for code that already runs off the frame thread
// (the sign-in's worker, the server's identity checks): http and https only, no
// redirects, time limits, the reply capped. Callers check a bearer is printable first.

#include <cstddef>
#include <string>

struct BlockingHttpReply {
    long status = 0;    // 0: no reply (unreachable, timed out, too large)
    std::string body;
    std::string error;  // why there was no reply
};

struct BlockingHttpRequest {
    std::string url;
    const std::string* form = nullptr;  // an application/x-www-form-urlencoded POST body; none: a GET
    std::string bearer{};               // not empty: sent in an Authorization header
    std::string caFile{};               // empty: the system's certificates
    long connectTimeoutMs = 5000;
    long timeoutMs = 20000;
    std::size_t maxReplyBytes = 1 << 20;
};

BlockingHttpReply PerformBlockingHttp(const BlockingHttpRequest& request);
