/*
 * Resolves a host and port and listens on the first resulting address that can be bound. The
 * caller owns the returned descriptor and must close it; on failure `fd` stays -1 and `error` says
 * why.
 */
#include "server/net/ListeningSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

ListeningSocket ListeningSocket::Open(const std::string& host, int port)
{
    ListeningSocket result;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With a null host, AI_PASSIVE yields the wildcard address, so an empty host listens on all
    // interfaces.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        result.error = "cannot resolve " + host;
        return result;
    }
    for (addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
        const int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
            candidate->ai_protocol);
        if (fd < 0) {
            continue;
        }
        // Lets a restarted server bind while connections of the previous run linger in TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            continue;
        }
        // For port 0 the kernel picks the port, so the real one is read back, from the structure
        // that fits the address family.
        sockaddr_storage bound {};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        result.port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                  : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        result.fd = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (result.fd < 0) {
        result.error = "cannot listen on " + host + ":" + service + ": " + std::strerror(errno);
    }
    return result;
}
