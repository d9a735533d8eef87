/*
 * Moves bytes between one client socket and its callers, in the clear or through OpenSSL, and
 * reduces both kinds of outcome to one Io status. Receive and Send try once and report wantRead or
 * wantWrite, and Wait then polls until a deadline. ReceiveAvailable gathers early bytes in a
 * buffer that TakeInput empties, so a reader has to use up that buffer before it calls Receive, or
 * bytes come out of order. Nothing here locks: one thread at a time may use a connection.
 */
#include "server/net/Connection.h"

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Connection::Connection(int fd, SSL* ssl, std::string address, int port)
    : fd(fd)
    , ssl(ssl)
    , address(std::move(address))
    , port(port)
{
}

Connection::~Connection()
{
    // The session goes before its socket. SSL_free leaves a descriptor set with SSL_set_fd open,
    // so the close below is needed for TLS too.
    if (ssl) {
        SSL_free(ssl);
    }
    ::close(fd);
}

Connection::IoResult Connection::TlsResult(int returned)
{
    if (returned > 0) {
        return {Io::data, static_cast<size_t>(returned)};
    }
    // Asked before the queue is cleared, because SSL_get_error looks into that queue to tell
    // failures apart.
    const int error = SSL_get_error(ssl, returned);
    // The error queue is per thread; leave nothing behind for the next connection.
    ERR_clear_error();
    switch (error) {
    case SSL_ERROR_WANT_READ:
        return {Io::wantRead};
    case SSL_ERROR_WANT_WRITE:
        return {Io::wantWrite};
    case SSL_ERROR_ZERO_RETURN:
        return {Io::closed};
    case SSL_ERROR_SYSCALL:
        return {errno == 0 ? Io::closed : Io::failed};
    default:
        return {Io::failed};
    }
}

Connection::IoResult Connection::Receive(char* out, size_t size)
{
    if (ssl) {
        // The length is an int in OpenSSL, so a 3 GiB buffer is offered as 1 GiB.
        return TlsResult(SSL_read(ssl, out, static_cast<int>(std::min<size_t>(size, 1 << 30))));
    }
    while (true) {
        const ssize_t n = ::recv(fd, out, size, MSG_DONTWAIT);
        if (n > 0) {
            return {Io::data, static_cast<size_t>(n)};
        }
        if (n == 0) {
            return {Io::closed};
        }
        if (errno == EINTR) {
            continue;
        }
        return {errno == EAGAIN || errno == EWOULDBLOCK ? Io::wantRead : Io::failed};
    }
}

Connection::IoResult Connection::Send(const char* data, size_t size)
{
    if (ssl) {
        return TlsResult(SSL_write(ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 30))));
    }
    while (true) {
        const ssize_t n = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            return {Io::data, static_cast<size_t>(n)};
        }
        if (errno == EINTR) {
            continue;
        }
        return {errno == EAGAIN || errno == EWOULDBLOCK ? Io::wantWrite : Io::failed};
    }
}

Connection::IoResult Connection::Handshake()
{
    const int result = SSL_do_handshake(ssl);
    if (result == 1) {
        return {Io::data};
    }
    auto outcome = TlsResult(result);
    // A peer that leaves in mid-handshake never had a session to end, so this counts as a failure.
    return outcome.status == Io::closed ? IoResult {Io::failed} : outcome;
}

bool Connection::Wait(short events, Clock::time_point until) const
{
    while (true) {
        // Rounded up: a wait that ends early by a fraction of a millisecond would be a failure
        // the caller cannot tell from a deadline that has passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd entry {fd, events, 0};
        // One poll lasts a second at most and the loop goes on until the deadline: 2.3 seconds are
        // waited as 1000, 1000 and about 300 ms.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

Connection::Io Connection::ReceiveAvailable(size_t limit)
{
    char chunk[4096];
    // The limit counts unread bytes: with 16000 unread and a limit of 16385, at most 385 more are
    // asked for. The status is the one that ended the loop, so closed or wantRead can come with
    // new bytes in the buffer; callers must look at Input() as well.
    while (input.size() - inputOffset < limit) {
        auto result = Receive(chunk, std::min(sizeof chunk, limit - (input.size() - inputOffset)));
        if (result.status != Io::data) {
            return result.status;
        }
        input.append(chunk, result.bytes);
    }
    return Io::data;
}

const std::string& Connection::LocalAddress(int& localPortOut)
{
    if (localPort < 0) {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        char text[INET6_ADDRSTRLEN] = {};
        // Set before the lookup, so that a failed one is remembered as port 0 with an empty
        // address and not tried again.
        localPort = 0;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            if (address.ss_family == AF_INET) {
                const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
                ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
                localPort = ntohs(v4->sin_port);
            } else if (address.ss_family == AF_INET6) {
                const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
                ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
                localPort = ntohs(v6->sin6_port);
            }
        }
        localAddress = text;
    }
    localPortOut = localPort;
    return localAddress;
}

bool Connection::HasCompleteHeaders() const
{
    return Input().find("\r\n\r\n") != std::string_view::npos;
}

size_t Connection::TakeInput(char* out, size_t size)
{
    const size_t n = std::min(size, input.size() - inputOffset);
    std::memcpy(out, input.data() + inputOffset, n);
    inputOffset += n;
    if (inputOffset == input.size()) {
        input.clear();
        inputOffset = 0;
    } else if (inputOffset > 4096 && inputOffset * 2 > input.size()) {
        // Bytes already read are dropped once they are over 4096 and over half the buffer, so each
        // move is smaller than what it frees. With 5200 of 10000 read, 4800 move to the front.
        // Views from Input() do not survive this.
        input.erase(0, inputOffset);
        inputOffset = 0;
    }
    return n;
}

bool Connection::DiscardReceived()
{
    char chunk[4096];
    while (true) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
}

void Connection::ShutdownSending()
{
    if (ssl) {
        SSL_shutdown(ssl);
        ERR_clear_error();
    }
    ::shutdown(fd, SHUT_WR);
}

void Connection::Abort()
{
    ::shutdown(fd, SHUT_RDWR);
}
