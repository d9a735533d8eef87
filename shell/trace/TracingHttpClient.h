#pragma once
// An HTTP client that records every request it sends and every reply it hands over
// into the trace, then passes both on unchanged. Form values of secret fields and every
// header value stay out of the trace; the tokens it sees are given to the scrubber so
// they are removed from any later record too.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/HttpClient.h"
#include "platform/http/WebForm.h"

class ITrace;
class SecretScrubber;

class TracingHttpClient final : public IHttpClient {
public:
    TracingHttpClient(IHttpClient& inner, ITrace& trace, SecretScrubber* scrubber);

    std::shared_ptr<HttpRequestHandle> Send(HttpRequest request, HttpCompletion done) override;
    // A request sent after another is traced when it goes out, after that one's reply.
    std::shared_ptr<HttpRequestHandle> SendAfter(const HttpRequestHandle& previous, HttpRequest request, HttpCompletion done,
                                                 HttpStarted started) override;
    void DeliverCompletions() override { inner.DeliverCompletions(); }
    std::size_t InFlight() const override { return inner.InFlight(); }

    // The record of a request as it goes to the trace.
    static nlohmann::json DescribeSent(const HttpRequest& request);
    // Fields of a URL-encoded or multipart body, in order; empty for anything else.
    static std::vector<FormField> DecodeForm(const HttpRequest& request);
    // Field names whose values are never traced.
    static bool IsSecretField(const std::string& name);

    // Sees every request whole, secrets included: for in-process measurements only,
    // never for anything that is written out.
    void SetObserver(std::function<void(const HttpRequest&)> observer) { this->observer = std::move(observer); }

private:
    void LearnSecrets(const HttpRequest& request);
    void RecordSent(const HttpRequest& request);
    HttpCompletion Traced(HttpCompletion done);

    IHttpClient& inner;
    ITrace& trace;
    SecretScrubber* scrubber;
    std::function<void(const HttpRequest&)> observer;
};
