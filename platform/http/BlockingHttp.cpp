/*
 * Runs one request on a fresh curl handle and waits for it to end. Collect gathers the body
 * through a Sink that points into the reply, and the outcome of the transfer decides whether the
 * caller gets a status and body or only an error text.
 */
#include "platform/http/BlockingHttp.h"

#include <curl/curl.h>

namespace {

struct Sink {
    std::string* body;
    std::size_t limit;
};

// Returning fewer bytes than given makes libcurl abort the transfer. With a limit of 1000 and 900
// bytes held, a chunk of 100 is kept and one of 101 ends the call.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->body->size() + n > sink->limit) {
        return 0;  // a reply this large is no provider's answer
    }
    sink->body->append(data, n);
    return n;
}

} // namespace

BlockingHttpReply PerformBlockingHttp(const BlockingHttpRequest& request)
{
    BlockingHttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "no HTTP client";
        return reply;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    std::string authorization;
    if (!request.bearer.empty()) {
        authorization = "Authorization: Bearer " + request.bearer;
        headers = curl_slist_append(headers, authorization.c_str());
    }
    Sink sink {&reply.body, request.maxReplyBytes};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (!request.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    }
    if (request.form) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so the form must stay unchanged until the
        // transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.form->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.form->size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    // An HTTP error such as 404 also counts as OK here, with its body kept.
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        reply.error = curl_easy_strerror(code);
        // Drops the part of a body that came before the failure; the status stays 0.
        reply.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}
