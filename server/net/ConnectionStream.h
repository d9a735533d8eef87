#pragma once

// The stream a worker reads one request from and writes its reply to: first
// the bytes the loop already received, then the socket, never past a deadline.
// Small writes (a reply's status line and headers, then a short body) are
// gathered and leave in one send, before any read and at the end of the reply.

#include "server/net/Connection.h"

#include <httplib.h>

#include <string>

class ConnectionStream final : public httplib::Stream {
public:
    using Clock = Connection::Clock;

    ConnectionStream(Connection& connection, Clock::time_point readDeadline, double writeSeconds);

    void SetReadDeadline(Clock::time_point deadline) { readDeadline = deadline; }
    // Bytes handed to the reader so far.
    size_t Consumed() const { return consumed; }
    // Whether a read ran into the read deadline (a body too slow).
    bool ReadTimedOut() const { return readTimedOut; }
    // Sends what is gathered; false when the connection failed.
    bool Flush() const;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override;

private:
    // Writes gathered up to this size; a larger write goes out as it comes.
    static constexpr size_t gatherBytes = 16 * 1024;

    bool SendAll(const char* data, size_t size) const;

    Connection& connection;
    mutable std::string pending;
    mutable bool failed = false;
    Clock::time_point readDeadline;
    Clock::duration writeTime;
    size_t consumed = 0;
    mutable bool readTimedOut = false;
};
