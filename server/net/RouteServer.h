#pragma once

// The routes of a server, served one request at a time over a stream that the
// caller owns: the connections themselves are kept by ConnectionLoop.

#include <httplib.h>

#include <functional>

class RouteServer : public httplib::Server {
public:
    // Reads one request from `stream`, routes it and writes the reply.
    // False when the stream failed; `connectionClosed` when the client asked to close.
    bool ServeRequest(httplib::Stream& stream, bool closeConnection, bool& connectionClosed,
        const std::function<void(httplib::Request&)>& setupRequest)
    {
        return process_request(stream, closeConnection, connectionClosed, setupRequest);
    }
};
