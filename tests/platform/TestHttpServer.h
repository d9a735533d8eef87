#pragma once

// A cpp-httplib server on 127.0.0.1 running on its own thread for the length
// of a test, plus raw sockets that accept nothing or refuse connections.

#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class TestHttpServer {
public:
    using Routes = std::function<void(httplib::Server&)>;

    explicit TestHttpServer(const Routes& routes)
        : TestHttpServer(std::make_unique<httplib::Server>(), routes, "http")
    {
    }

    // HTTPS with the given certificate and key files.
    TestHttpServer(const std::string& certificatePath, const std::string& keyPath, const Routes& routes)
        : TestHttpServer(std::make_unique<httplib::SSLServer>(certificatePath.c_str(), keyPath.c_str()), routes, "https")
    {
    }

    ~TestHttpServer()
    {
        server->stop();
        thread.join();
    }

    std::string Url(const std::string& path) const { return scheme + "://127.0.0.1:" + std::to_string(port) + path; }
    bool IsValid() const { return server->is_valid() && port > 0; }

    int port = 0;

private:
    TestHttpServer(std::unique_ptr<httplib::Server> created, const Routes& routes, std::string urlScheme)
        : server(std::move(created))
        , scheme(std::move(urlScheme))
    {
        routes(*server);
        server->set_keep_alive_max_count(1000);
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        // stop() is only heard once the server loop runs.
        while (port > 0 && !server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::unique_ptr<httplib::Server> server;
    std::string scheme;
    std::thread thread;
};

// A bound socket on 127.0.0.1. Listening, it completes connections in the
// kernel and never answers; not listening, connections to it are refused.
class RawSocket {
public:
    explicit RawSocket(bool listening)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        if (listening)
            ::listen(fd, 16);
    }
    ~RawSocket() { ::close(fd); }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    int fd = -1;
    int port = 0;
};
