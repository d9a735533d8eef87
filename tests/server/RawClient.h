#pragma once

// Plain sockets for tests that must misbehave where no HTTP library would:
// connect from a chosen loopback address, send partial requests, read one
// reply with a bound. poll() only: these tests hold more than FD_SETSIZE sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace raw {

using Clock = std::chrono::steady_clock;

// A blocking TCP connection to 127.0.0.1:port from `source` (any 127.x.y.z); -1 on failure.
inline int Connect(int port, const std::string& source = "127.0.0.1")
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool Send(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// True once the peer has closed (end of stream or reset), waiting at most `wait`.
inline bool ClosedByPeer(int fd, std::chrono::milliseconds wait)
{
    const auto until = Clock::now() + wait;
    char chunk[4096];
    while (true) {
        pollfd entry {fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (::poll(&entry, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) {
            return false;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0) {
            return true;
        }
    }
}

struct Reply {
    int status = 0;
    std::string headers;
    std::string body;
};

// Reads one reply delimited by Content-Length, within `wait`.
inline std::optional<Reply> ReadReply(int fd, std::chrono::milliseconds wait = std::chrono::seconds(10))
{
    const auto until = Clock::now() + wait;
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    char chunk[8192];
    while (true) {
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            headerEnd += 4;
            const std::string head = data.substr(0, headerEnd);
            std::string lower = head;
            for (char& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            const size_t at = lower.find("content-length:");
            length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
        }
        if (headerEnd != std::string::npos && data.size() >= headerEnd + length) {
            Reply reply;
            reply.status = data.size() > 12 ? std::atoi(data.c_str() + 9) : 0;
            reply.headers = data.substr(0, headerEnd);
            reply.body = data.substr(headerEnd, length);
            return reply;
        }
        pollfd entry {fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        data.append(chunk, static_cast<size_t>(n));
    }
}

// Raises the open-file limit towards `wanted`; returns what is now allowed.
inline size_t RaiseFileLimit(size_t wanted)
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min<rlim_t>(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

} // namespace raw
