#pragma once

// One accepted client connection: its socket (non-blocking), its TLS session
// when it came on the TLS port, and the bytes received but not yet read.
// The loop owns it while it waits; a worker owns it while it serves a request.

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Connection {
public:
    using Clock = std::chrono::steady_clock;
    enum class Phase {
        proxyHeader, // a trusted proxy's PROXY line has not all arrived
        handshake, // TLS handshake in progress
        idle,      // waiting for the first byte of a request
        header,    // a request has begun; waiting for the end of its headers
        busy,      // a worker serves it
        draining,  // closing: the reply went out, what the client still sends is discarded
    };
    enum class Io { data, wantRead, wantWrite, closed, failed };
    struct IoResult {
        Io status;
        size_t bytes = 0;
    };

    Connection(int fd, SSL* ssl, std::string address, int port);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    IoResult Receive(char* out, size_t size);
    IoResult Send(const char* data, size_t size);
    // Continues the TLS handshake: data when done.
    IoResult Handshake();
    // Waits until the socket is ready for `events` (poll flags) or the deadline passes.
    bool Wait(short events, Clock::time_point deadline) const;
    // Receives what the socket holds now into the input buffer, up to `limit` bytes buffered.
    Io ReceiveAvailable(size_t limit);

    bool HasCompleteHeaders() const;
    std::string_view Input() const { return std::string_view(input).substr(inputOffset); }
    size_t TakeInput(char* out, size_t size);
    bool TlsPending() const { return ssl && SSL_pending(ssl) > 0; }

    // Reads and drops what the socket holds; false once the peer has closed.
    bool DiscardReceived();
    // Stops sending; what the peer still sends is read and dropped until it closes.
    void ShutdownSending();
    // Makes a worker's pending reads and writes fail at once.
    void Abort();

    int Fd() const { return fd; }
    bool IsTls() const { return ssl != nullptr; }
    const std::string& Address() const { return address; }
    // The client a proxy named; the limits count it from then on.
    void SetAddress(std::string client) { address = std::move(client); }
    int Port() const { return port; }

    Phase phase = Phase::idle;
    Clock::time_point deadline;
    Clock::time_point since; // when the current phase began
    size_t requestsServed = 0;
    bool wantsWrite = false; // the handshake waits for the socket to take more
    // Where the per-address cap counts it (a /24 or /64); not counted when false.
    std::string bucket;
    bool counted = false;
    // The order of acceptance: among connections of one moment, the first is the oldest.
    uint64_t order = 0;
    // Its peer is a trusted proxy that names its clients in X-Forwarded-For.
    bool forwards = false;

private:
    IoResult TlsResult(int returned);

    int fd;
    SSL* ssl;
    std::string address;
    int port;
    std::string input;
    size_t inputOffset = 0;
};
