#pragma once

// Many hostile connections to a server on 127.0.0.1, each from one of a few
// loopback addresses, kept open and opened again as soon as the server closes
// them: either silent (a TLS port waiting for a ClientHello that never comes) or
// trickling a request's headers a line at a time, never ending them. Used by the
// tests and the benchmark of the connection limits. poll() only: it holds more
// sockets than FD_SETSIZE.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class ConnectionFlood {
public:
    enum class Kind { silent, trickling };
    struct Settings {
        int port = 0;
        Kind kind = Kind::silent;
        size_t connections = 1100;
        // Sources "<prefix><first>" to "<prefix><first + addresses - 1>": one /24 beside
        // that of a client on 127.0.0.1.
        std::string prefix = "127.0.1.";
        int first = 2;
        int addresses = 20;
        // How long a closed socket waits before it is opened again: none for the benchmark's
        // flood, which asks how many refusals a second the server affords; a test asking about
        // the server's choices with its caps full backs off as a client does, since on a small or
        // instrumented build that rate is low.
        std::chrono::milliseconds reopenAfter {0};
    };

    explicit ConnectionFlood(Settings settings)
        : settings(std::move(settings))
    {
    }
    ~ConnectionFlood() { Stop(); }
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;

    void Start()
    {
        sockets.assign(settings.connections, -1);
        closedAt.assign(settings.connections, std::chrono::steady_clock::time_point {});
        for (size_t i = 0; i < sockets.size(); ++i) {
            sockets[i] = Open(i);
        }
        running = true;
        thread = std::thread([this] { Run(); });
    }

    void Stop()
    {
        running = false;
        if (thread.joinable()) {
            thread.join();
        }
        for (int& fd : sockets) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }

    // Connections the server closed (or refused) and that were opened again.
    size_t Reopened() const { return reopened; }
    // Of the connections now, those that are open.
    size_t OpenNow() const { return open; }

private:
    int Open(size_t index)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return -1;
        }
        const std::string source = settings.prefix + std::to_string(settings.first + static_cast<int>(index % static_cast<size_t>(settings.addresses)));
        sockaddr_in local {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        sockaddr_in remote {};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(settings.port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)) {
            ::close(fd);
            return -1;
        }
        if (settings.kind == Kind::trickling) {
            static const char line[] = "GET /api/college/topics HTTP/1.1\r\n";
            [[maybe_unused]] auto sent = ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
        }
        return fd;
    }

    void Run()
    {
        using namespace std::chrono_literals;
        std::vector<pollfd> fds;
        auto nextLine = std::chrono::steady_clock::now();
        char sink[4096];
        while (running) {
            fds.clear();
            for (int fd : sockets) {
                fds.push_back({fd, POLLIN, 0});
            }
            ::poll(fds.data(), fds.size(), 50);
            size_t count = 0;
            for (size_t i = 0; i < sockets.size(); ++i) {
                if (sockets[i] >= 0 && fds[i].revents) {
                    const ssize_t got = ::recv(sockets[i], sink, sizeof sink, MSG_DONTWAIT);
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ::close(sockets[i]);
                        sockets[i] = -1;
                        closedAt[i] = std::chrono::steady_clock::now();
                    }
                }
                if (sockets[i] < 0 && std::chrono::steady_clock::now() - closedAt[i] >= settings.reopenAfter) {
                    sockets[i] = Open(i);
                    ++reopened;
                }
                count += sockets[i] >= 0 ? 1 : 0;
            }
            open = count;
            if (settings.kind == Kind::trickling && std::chrono::steady_clock::now() >= nextLine) {
                // A header line now and then: progress, but never the end of the headers.
                for (int fd : sockets) {
                    if (fd >= 0) {
                        [[maybe_unused]] auto sent = ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
                    }
                }
                nextLine = std::chrono::steady_clock::now() + 200ms;
            }
            // Reopened in rounds, not in a spin, so the flood costs the server, not this process's CPU.
            std::this_thread::sleep_for(20ms);
        }
    }

    Settings settings;
    std::vector<int> sockets;
    std::vector<std::chrono::steady_clock::time_point> closedAt;
    std::thread thread;
    std::atomic<bool> running {false};
    std::atomic<size_t> reopened {0};
    std::atomic<size_t> open {0};
};
