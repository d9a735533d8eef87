/*
 * Wraps an HTTP client so that requests and their outcomes leave trace records, with form fields
 * decoded from the body. Send and SendAfter first let LearnSecrets hand the request's secrets to
 * the scrubber, because the records that follow may contain them. RecordSent writes "request" when
 * the sending starts, and the completion built by Traced writes "reply" before it calls the
 * caller's own. The request itself is passed on unchanged.
 */
#include "shell/trace/TracingHttpClient.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/http/Url.h"
#include "platform/system/Trace.h"
#include "shell/trace/SecretScrubber.h"

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

// Splits at "&" and then at the first "=" only: "a=b=c&d" gives a with "b=c" and d with an empty
// value. Order and repeated names are kept, and an empty pair, as after a trailing "&", becomes a
// field without a name.
std::vector<FormField> DecodeUrlEncoded(std::string_view body) {
    std::vector<FormField> fields;
    if (body.empty()) return fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = body.find('&', start);
        std::string_view pair = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t eq = pair.find('=');
        fields.push_back({PercentDecode(pair.substr(0, eq), true),
                          eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true)});
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return fields;
}

// Walks from delimiter to delimiter and takes the bytes between a part's blank line and the next
// delimiter as its value. Without a boundary there are no fields; a body that breaks off gives the
// parts completed before the break.
std::vector<FormField> DecodeMultipart(std::string_view contentType, std::string_view body) {
    std::vector<FormField> fields;
    std::size_t key = contentType.find("boundary=");
    if (key == std::string_view::npos) return fields;
    // The boundary runs to the next semicolon and may be quoted; the body uses it without the
    // quotes, with "--" in front.
    std::string_view boundary = contentType.substr(key + 9);
    if (std::size_t semi = boundary.find(';'); semi != std::string_view::npos) boundary = boundary.substr(0, semi);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty()) return fields;
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t at = body.find(delimiter);
    while (at != std::string_view::npos) {
        at += delimiter.size();
        // Two dashes straight after a delimiter mark the closing one, so no part follows.
        if (body.substr(at, 2) == "--") break;
        if (body.substr(at, 2) == "\r\n") at += 2;
        std::size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) break;
        std::string_view headers = body.substr(at, headersEnd - at);
        // The line break before a delimiter belongs to the delimiter, not to the value. Searching
        // for both together keeps the value's own line breaks and leaves that last one out.
        std::size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string_view::npos) break;
        FormField field;
        if (std::size_t name = headers.find("name=\""); name != std::string_view::npos) {
            std::size_t close = headers.find('"', name + 6);
            if (close != std::string_view::npos) field.name = std::string(headers.substr(name + 6, close - name - 6));
        }
        field.value = std::string(body.substr(headersEnd + 4, next - headersEnd - 4));
        fields.push_back(std::move(field));
        // Stepping over the line break puts the position on the delimiter just found, so the next
        // round begins with it instead of skipping a part.
        at = next + 2;
        at = body.find(delimiter, at);
    }
    return fields;
}

}  // namespace

// The whole name must match, in any case: "Token" is secret, "tokens" is not. Entries in the table
// must be lower case, since the name is lowered before the comparison.
bool TracingHttpClient::IsSecretField(const std::string& name) {
    static constexpr std::array secret{"fbtoken", "gtoken", "did", "token", "id_token", "access_token", "session",
                                       "password", "secret", "key", "authorization"};
    std::string lower = Lower(name);
    return std::find(secret.begin(), secret.end(), lower) != secret.end();
}

std::vector<FormField> TracingHttpClient::DecodeForm(const HttpRequest& request) {
    if (request.method != "POST") return {};
    if (StartsWithIgnoringCase(request.contentType, "multipart/form-data")) return DecodeMultipart(request.contentType, request.body);
    if (StartsWithIgnoringCase(request.contentType, "application/x-www-form-urlencoded")) return DecodeUrlEncoded(request.body);
    return {};
}

// The encoding follows the content type alone, while DecodeForm also requires POST, so another
// method can show "urlencoded" beside an empty form. Values of secret fields are replaced here, by
// name, whether or not there is a scrubber.
nlohmann::json TracingHttpClient::DescribeSent(const HttpRequest& request) {
    nlohmann::json record = DescribeRequest(request);
    std::string encoding = "none";
    if (StartsWithIgnoringCase(request.contentType, "multipart/form-data"))
        encoding = "multipart";
    else if (StartsWithIgnoringCase(request.contentType, "application/x-www-form-urlencoded"))
        encoding = "urlencoded";
    else if (!request.body.empty())
        encoding = "other";
    record["encoding"] = encoding;
    nlohmann::json form = nlohmann::json::array();
    for (const auto& field : DecodeForm(request))
        form.push_back({{"name", field.name}, {"value", IsSecretField(field.name) ? std::string("[redacted]") : field.value}});
    record["form"] = form;
    record["bytes"] = request.body.size();
    return record;
}

void TracingHttpClient::LearnSecrets(const HttpRequest& request) {
    if (!scrubber) return;
    for (const auto& [name, value] : request.headers) {
        if (Lower(name) != "authorization") continue;
        std::string_view v = value;
        // The scheme's seven characters are removed so that the bare token is learned and can also
        // be recognised where it appears without "Bearer ". A value with another scheme is learned
        // whole.
        if (StartsWithIgnoringCase(v, "Bearer ")) v.remove_prefix(7);
        scrubber->Add(std::string(v));
    }
    for (const auto& field : DecodeForm(request))
        if (IsSecretField(field.name)) scrubber->Add(field.value);
}

TracingHttpClient::TracingHttpClient(IHttpClient& inner, ITrace& trace, SecretScrubber* scrubber)
    : inner(inner), trace(trace), scrubber(scrubber) {}

void TracingHttpClient::RecordSent(const HttpRequest& request) {
    trace.Record("request", DescribeSent(request));
    if (observer) observer(request);
}

HttpCompletion TracingHttpClient::Traced(HttpCompletion done) {
    // The completion captures the trace's address rather than this wrapper, so it is the trace
    // that must still exist when the reply comes.
    ITrace* target = &trace;
    return [target, done = std::move(done)](const HttpRequest& sent, const HttpResponse* response) {
        nlohmann::json record = {{"method", sent.method}, {"url", sent.url}};
        if (response) {
            record["status"] = response->status;
            record["bytes"] = response->body.size();
            for (const auto& [name, value] : response->headers) {
                // Header names are compared without regard to case, as HTTP requires. If a header
                // is repeated, the last value stays in the record.
                if (Lower(name) == "content-type") record["contentType"] = value;
                // A compressed reply: "bytes" is its decoded size, "wireBytes" what came.
                if (Lower(name) == "content-encoding") {
                    record["contentEncoding"] = value;
                    record["wireBytes"] = response->wireBytes;
                }
            }
        } else {
            // No response means the request failed before a reply; the record then has "failed"
            // and neither status nor bytes.
            record["failed"] = true;
        }
        // Recording comes before the caller's completion, so whatever that completion records or
        // sends appears after this reply.
        target->Record("reply", record);
        if (done) done(sent, response);
    };
}

std::shared_ptr<HttpRequestHandle> TracingHttpClient::Send(HttpRequest request, HttpCompletion done) {
    // Both calls need the request intact, so they come before it is moved into the inner client.
    LearnSecrets(request);
    RecordSent(request);
    return inner.Send(std::move(request), Traced(std::move(done)));
}

std::shared_ptr<HttpRequestHandle> TracingHttpClient::SendAfter(const HttpRequestHandle& previous, HttpRequest request,
                                                                HttpCompletion done, HttpStarted started) {
    // Secrets are learned at once, but "request" is recorded only when the inner client reports
    // the start, so the trace shows the order of sending, not of queueing. That callback uses this
    // wrapper, which must outlive the wait.
    LearnSecrets(request);
    // The client holds the request and the trace lives as long as this wrapper does.
    return inner.SendAfter(previous, std::move(request), Traced(std::move(done)),
                           [this, started = std::move(started)](const HttpRequest& sent) {
                               RecordSent(sent);
                               if (started) started(sent);
                           });
}
