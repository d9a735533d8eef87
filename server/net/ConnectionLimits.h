#pragma once

// How long and how many: the bounds that keep slow or idle clients from
// holding the server's workers and sockets.

#include "server/net/AddressRange.h"

#include <cstddef>
#include <vector>

struct ConnectionLimits {
    size_t workers = 16;
    // Open connections on all ports together; 0: as many as the process's open-file
    // limit (raised to its ceiling at start) leaves room for.
    size_t maxConnections = 0;
    // Open connections of one client, counted by its /24 (IPv4) or /64 (IPv6). At a
    // cap the slowest unfinished connection that has had its chance makes room;
    // with none, the new connection is refused at once.
    size_t maxConnectionsPerAddress = 64;
    // A new or kept-alive connection may stay silent this long...
    double idleSeconds = 5;
    // ...or only this long while connections or workers are scarce.
    double scarceIdleSeconds = 0.5;
    // From the first byte of a request to the end of its headers, and for a TLS handshake.
    double headerSeconds = 5;
    double handshakeSeconds = 5;
    // The same while connections are scarce: a client that is not under way by then
    // gives its place to others.
    double scarceHeaderSeconds = 1;
    double scarceHandshakeSeconds = 1;
    // A connection younger than this in its phase is never closed to make room.
    double evictionGraceSeconds = 0.25;
    // The body has this long plus one second for every bodyBytesPerSecond it declares.
    double bodySeconds = 5;
    size_t bodyBytesPerSecond = 16 * 1024;
    // The largest body the routes accept; larger ones are refused unread.
    size_t maxBodyBytes = 64 * 1024;
    // Each write of a reply (its headers, its body).
    double writeSeconds = 10;
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxRequestsPerConnection = 1000;
    // Load balancers in front: their own connections have no per-address cap, and
    // the client they name (PROXY protocol when `proxyProtocol`, X-Forwarded-For
    // otherwise) is counted instead.
    std::vector<AddressRange> trustedProxies;
    bool proxyProtocol = false;
};
