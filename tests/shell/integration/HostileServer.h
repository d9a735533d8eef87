/*
 * Serves scripted replies over plain sockets, so that a test controls each byte a client receives
 * and the moment the connection ends. One thread accepts, and each connection gets a thread that
 * reads requests in turn and calls the handler for their path. Handlers therefore run off the
 * test's thread, possibly several at once, and whatever they touch must outlive the server. The
 * threads share the list of open sockets under a mutex and the stop flag. Destruction sets the
 * flag, wakes the blocked calls and joins every thread.
 */
#pragma once
// A course server on 127.0.0.1 that misbehaves on purpose: each request is
// read (headers and a Content-Length body), then its path's handler writes
// whatever bytes it likes, or none, and may keep the connection hanging.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HostileServer {
public:
    // Writes the reply for one request on `fd`; returns false to close the connection.
    using Handler = std::function<bool(int fd, const std::string& path)>;

    // The address is usable as soon as this returns, since the socket is already listening. Paths
    // in byPath are matched exactly, without their query; the rest go to fallback.
    explicit HostileServer(std::map<std::string, Handler> byPath, Handler fallback)
        : byPath(std::move(byPath))
        , fallback(std::move(fallback))
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, which lets the system choose a free one; getsockname then tells which.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(listener, 64);
        // Started last, when the listener and the port are set, because handlers may read them
        // from other threads.
        acceptor = std::thread([this] { Accept(); });
    }

    ~HostileServer()
    {
        // The flag comes first so that woken threads see it. Shutting the listener down ends the
        // blocked accept, and once the acceptor is joined no connection can be added to the lists
        // below.
        stopping = true;
        ::shutdown(listener, SHUT_RDWR);
        acceptor.join();
        {
            // Released before the joins: each connection thread takes this mutex in Close, and
            // holding it here would block them for good.
            std::lock_guard lock(mutex);
            for (int fd : open) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        for (auto& thread : connections) {
            thread.join();
        }
        ::close(listener);
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Sends all of `bytes`; false once the peer is gone.
    static bool Write(int fd, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would
            // end the test program. A send may also take only part of the bytes, hence the loop.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Waits until the peer closes or the server stops, at most `seconds`.
    bool Hold(int fd, double seconds) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!stopping && std::chrono::steady_clock::now() < until) {
            pollfd entry {fd, POLLIN, 0};
            // Polls in steps of 50 ms so that a stop is noticed soon.
            if (::poll(&entry, 1, 50) > 0) {
                char byte;
                // Peeks, leaving the byte for Serve to read as part of a later request. Nothing to
                // peek at means that the peer has closed.
                if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                    return false;
                }
                // The peeked byte is still waiting, so poll would return at once; the pause keeps
                // the loop from spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return !stopping;
    }

    std::atomic<bool> stopping {false};
    int port = 0;

private:
    void Accept()
    {
        while (!stopping) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            std::lock_guard lock(mutex);
            open.push_back(fd);
            connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        std::string input;
        char chunk[4096];
        while (!stopping) {
            const size_t end = input.find("\r\n\r\n");
            if (end == std::string::npos) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    break;
                }
                input.append(chunk, static_cast<size_t>(n));
                continue;
            }
            const std::string head = input.substr(0, end);
            size_t length = 0;
            if (auto at = head.find("Content-Length: "); at != std::string::npos) {
                length = std::stoul(head.substr(at + 16));
            }
            // 4 is the length of the blank line after the headers. Without a Content-Length the
            // body counts as empty.
            while (input.size() < end + 4 + length) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    return Close(fd);
                }
                input.append(chunk, static_cast<size_t>(n));
            }
            // For "GET /a?b HTTP/1.1" the path starts at 4 and ends before the second space,
            // giving "/a?b". The lookup uses "/a", while the handler gets the whole.
            const size_t pathStart = head.find(' ') + 1;
            std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
            // Removes just this request; bytes of the next one that arrived with it stay for the
            // next pass.
            input.erase(0, end + 4 + length);
            auto it = byPath.find(path.substr(0, path.find('?')));
            const bool keep = it != byPath.end() ? it->second(fd, path) : fallback(fd, path);
            if (!keep) {
                break;
            }
        }
        Close(fd);
    }

    void Close(int fd)
    {
        std::lock_guard lock(mutex);
        // Taken off the list before closing, under one lock, so that the destructor cannot shut
        // down a number the system has since given to another socket.
        std::erase(open, fd);
        ::close(fd);
    }

    std::map<std::string, Handler> byPath;
    Handler fallback;
    int listener = -1;
    std::thread acceptor;
    std::mutex mutex;
    std::vector<int> open;
    std::vector<std::thread> connections;
};
