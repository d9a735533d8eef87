#pragma once

// The stream a worker reads one request from and writes its reply to: first
// the bytes the loop already received, then the socket, never past a deadline.

#include "server/net/Connection.h"

#include <httplib.h>

class ConnectionStream final : public httplib::Stream {
public:
    using Clock = Connection::Clock;

    ConnectionStream(Connection& connection, Clock::time_point readDeadline, double writeSeconds);

    void SetReadDeadline(Clock::time_point deadline) { readDeadline = deadline; }
    // Bytes handed to the reader so far.
    size_t Consumed() const { return consumed; }
    // Whether a read ran into the read deadline (a body too slow).
    bool ReadTimedOut() const { return readTimedOut; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override;

private:
    Connection& connection;
    Clock::time_point readDeadline;
    Clock::duration writeTime;
    size_t consumed = 0;
    mutable bool readTimedOut = false;
};
