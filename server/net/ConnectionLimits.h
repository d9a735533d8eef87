#pragma once

// How long and how many: the bounds that keep slow or idle clients from
// holding the server's workers and sockets.

#include <cstddef>

struct ConnectionLimits {
    size_t workers = 16;
    // Open connections on all ports together, and from one client address.
    // Beyond them a new connection is refused at once.
    size_t maxConnections = 1024;
    size_t maxConnectionsPerAddress = 64;
    // A new or kept-alive connection may stay silent this long...
    double idleSeconds = 5;
    // ...or only this long while connections or workers are scarce.
    double scarceIdleSeconds = 0.5;
    // From the first byte of a request to the end of its headers, and for a TLS handshake.
    double headerSeconds = 5;
    double handshakeSeconds = 5;
    // The body has this long plus one second for every bodyBytesPerSecond it declares.
    double bodySeconds = 5;
    size_t bodyBytesPerSecond = 16 * 1024;
    // The largest body the routes accept; larger ones are refused unread.
    size_t maxBodyBytes = 64 * 1024;
    // Each write of a reply (its headers, its body).
    double writeSeconds = 10;
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxRequestsPerConnection = 1000;
};
