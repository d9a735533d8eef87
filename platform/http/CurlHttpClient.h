#pragma once

// The real HTTP client: libcurl's multi interface on a worker thread per host (up to
// four; hosts beyond share them), so one host's TLS handshake never holds up another's
// replies. The frame thread hands requests over through a locked queue and wakes the
// host's worker; finished transfers queue their replies in the order they finished,
// and DeliverCompletions runs the completions on the frame thread. Connections are kept and reused: a few per host
// (maxConnectionsPerHost), so requests are in flight together and share them.
// TLS peers are always verified. Header values and bodies are never logged.

#include "platform/http/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Replies may come compressed in every encoding this libcurl decodes (gzip, deflate,
// brotli, zstd on Debian); the size limit applies to the decoded body.
struct CurlHttpOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    std::size_t maxReplyBytes = 16 * 1024 * 1024; // decoded
    long lowSpeedBytesPerSec = 1;
    long lowSpeedTimeSec = 15;
    long maxRedirects = 5;
    std::string caFile; // extra trust anchors; empty: the system's
    std::string userAgent = "College/1.0";
    // Connections open to one host at most, so requests to it are in flight side by side
    // without opening one connection each; requests beyond wait for one to be free.
    // 0: no limit.
    long maxConnectionsPerHost = 6;
    // Idle connections kept for reuse across all hosts; the oldest beyond are closed.
    long maxKeptConnections = 24;
};

class CurlHttpClient final : public IHttpClient {
public:
    explicit CurlHttpClient(CurlHttpOptions options = {});
    // Drops everything in flight without running its completions.
    ~CurlHttpClient() override;

    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    std::shared_ptr<HttpRequestHandle> Send(HttpRequest request, HttpCompletion done) override;
    // The waiting request goes out from the worker that finishes `previous`.
    std::shared_ptr<HttpRequestHandle> SendAfter(const HttpRequestHandle& previous, HttpRequest request, HttpCompletion done,
                                                 HttpStarted started) override;
    void DeliverCompletions() override;
    std::size_t InFlight() const override;

    // Frame thread: blocks until a completion is ready to be delivered or the
    // time is up; true when one is ready. Lets a headless loop sleep instead of spinning.
    bool WaitForCompletion(std::chrono::milliseconds timeout);
    // Called on a worker thread each time a completion becomes ready, so a loop that
    // sleeps on something else (a window's events) wakes for the reply at once instead
    // of at its next tick. Must not call back into the client; empty: none.
    void SetCompletionWake(std::function<void()> wake);

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
};
