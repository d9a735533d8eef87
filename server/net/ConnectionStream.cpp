/*
 * Carries one HTTP exchange over a Connection for the library. Reads hand out what the connection
 * has buffered before they touch the socket, and writes collect in `pending` until they outgrow
 * it, a read begins or Flush is called. Every byte sent passes through SendAll, whose failure sets
 * `failed` and makes later writes and flushes fail too. The last Flush is the caller's job, since
 * destroying the stream sends nothing.
 */
#include "server/net/ConnectionStream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>

ConnectionStream::ConnectionStream(Connection& connection, Clock::time_point readDeadline, double writeSeconds)
    : connection(connection)
    , readDeadline(readDeadline)
    , writeTime(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(writeSeconds)))
{
}

bool ConnectionStream::is_readable() const
{
    // A reply begun (an interim "100 Continue") must reach the peer before we wait on it.
    if (!Flush()) {
        return false;
    }
    // Poll sees only what is still in the socket, so bytes already taken from it are checked
    // first. Waiting first could run to the deadline with data at hand.
    return !connection.Input().empty() || connection.TlsPending() || connection.Wait(POLLIN, readDeadline);
}

bool ConnectionStream::is_writable() const
{
    return connection.Wait(POLLOUT, Clock::now() + writeTime);
}

ssize_t ConnectionStream::read(char* ptr, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (!Flush()) {
        return -1;
    }
    // A short read is fine: with 300 bytes buffered and room for 4096 it returns 300, and a later
    // call goes to the socket.
    if (!connection.Input().empty()) {
        const size_t n = connection.TakeInput(ptr, size);
        consumed += n;
        return static_cast<ssize_t>(n);
    }
    while (true) {
        auto result = connection.Receive(ptr, size);
        switch (result.status) {
        case Connection::Io::data:
            consumed += result.bytes;
            return static_cast<ssize_t>(result.bytes);
        case Connection::Io::closed:
            return 0;
        case Connection::Io::failed:
            return -1;
        case Connection::Io::wantRead:
        case Connection::Io::wantWrite:
            // A TLS read may need the socket to become writable, so the result picks the event.
            // The deadline is a fixed moment, so retries do not extend it.
            if (!connection.Wait(result.status == Connection::Io::wantRead ? POLLIN : POLLOUT, readDeadline)) {
                // Wait can also fail before the deadline, and the clock tells the two cases apart.
                readTimedOut = Clock::now() >= readDeadline;
                return -1;
            }
            break;
        }
    }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size)
{
    if (failed) {
        return -1;
    }
    // With 16000 bytes gathered, 300 more are appended; another 100 would make 16400, over 16384,
    // so the 16300 leave first and the 100 follow directly, in order.
    if (pending.size() + size <= gatherBytes) {
        pending.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    if (!Flush() || !SendAll(ptr, size)) {
        return -1;
    }
    return static_cast<ssize_t>(size);
}

bool ConnectionStream::Flush() const
{
    if (failed) {
        return false;
    }
    if (pending.empty()) {
        return true;
    }
    const bool sent = SendAll(pending.data(), pending.size());
    // Cleared after a failure as well: `failed` is set by then, so nothing is sent twice.
    pending.clear();
    return sent;
}

bool ConnectionStream::SendAll(const char* ptr, size_t size) const
{
    // One deadline covers the whole buffer, so a peer that takes a few bytes at a time cannot
    // stretch it.
    const auto deadline = Clock::now() + writeTime;
    size_t sent = 0;
    while (sent < size) {
        auto result = connection.Send(ptr + sent, size - sent);
        switch (result.status) {
        case Connection::Io::data:
            sent += result.bytes;
            break;
        case Connection::Io::closed:
        case Connection::Io::failed:
            failed = true;
            return false;
        case Connection::Io::wantRead:
        case Connection::Io::wantWrite:
            if (!connection.Wait(result.status == Connection::Io::wantRead ? POLLIN : POLLOUT, deadline)) {
                failed = true;
                return false;
            }
            break;
        }
    }
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    ip = connection.Address();
    port = connection.Port();
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    ip = connection.LocalAddress(port);
}

socket_t ConnectionStream::socket() const
{
    // The library refuses descriptors beyond select()'s range with a 500; it
    // never selects on this stream's socket, which only this class reads.
    return connection.Fd() < FD_SETSIZE ? connection.Fd() : INVALID_SOCKET;
}
