#include "server/net/ConnectionLoop.h"

#include "server/net/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace {

using Clock = Connection::Clock;

thread_local bool closeRequested = false;
thread_local bool servingTls = false;

Clock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// A reply to a broken pipe is an error code, not a signal that ends the process.
void IgnoreBrokenPipes()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string AddressText(const sockaddr_storage& address, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    return text;
}

size_t DeclaredLength(const httplib::Request& request)
{
    const std::string text = request.get_header_value("Content-Length");
    size_t length = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size() ? length : 0;
}

} // namespace

ConnectionLoop::ConnectionLoop(RouteServer& routes, ConnectionLimits limits, Log log)
    : routes(routes)
    , limits(limits)
    , log(std::move(log))
{
}

ConnectionLoop::~ConnectionLoop()
{
    Stop();
    for (auto& listener : listeners) {
        ::close(listener.fd);
    }
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
}

void ConnectionLoop::AddListener(int fd, SSL_CTX* tls)
{
    listeners.push_back({fd, tls});
}

void ConnectionLoop::CloseAfterReply()
{
    closeRequested = true;
}

bool ConnectionLoop::ServingTls()
{
    return servingTls;
}

bool ConnectionLoop::Start()
{
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        return false;
    }
    started = true;
    for (size_t i = 0; i < std::max<size_t>(limits.workers, 1); ++i) {
        workers.emplace_back([this] { Work(); });
    }
    loopThread = std::thread([this] { Run(); });
    return true;
}

void ConnectionLoop::Stop()
{
    if (!started) {
        return;
    }
    started = false;
    stopping = true;
    Wake();
    if (loopThread.joinable()) {
        loopThread.join();
    }
    queueReady.notify_all();
    for (auto& worker : workers) {
        worker.join();
    }
    workers.clear();
    connections.clear();
    perAddress.clear();
}

void ConnectionLoop::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
}

bool ConnectionLoop::Scarce() const
{
    if (connections.size() * 4 >= limits.maxConnections * 3) {
        return true;
    }
    std::lock_guard lock(queueMutex);
    return !queue.empty() && idleWorkers == 0;
}

void ConnectionLoop::Run()
{
    IgnoreBrokenPipes();
    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    while (!stopping) {
        auto now = Clock::now();
        fds.clear();
        polled.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        const bool accepting = now >= acceptPausedUntil;
        for (const auto& listener : listeners) {
            fds.push_back({listener.fd, static_cast<short>(accepting ? POLLIN : 0), 0});
        }
        auto nextDeadline = now + std::chrono::seconds(1);
        for (auto& [key, connection] : connections) {
            if (connection->phase == Connection::Phase::busy) {
                continue;
            }
            const short events = connection->phase == Connection::Phase::handshake && connection->wantsWrite ? POLLOUT : POLLIN;
            fds.push_back({connection->Fd(), events, 0});
            polled.push_back(connection.get());
            nextDeadline = std::min(nextDeadline, connection->deadline);
        }
        if (!accepting) {
            nextDeadline = std::min(nextDeadline, acceptPausedUntil);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextDeadline - now).count() + 1;
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
        if (ready < 0 && errno != EINTR) {
            log("connection loop: poll failed");
            break;
        }
        now = Clock::now();
        if (fds[0].revents) {
            uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(wakeFd, &count, sizeof count);
        }
        TakeFinished(now);
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (fds[1 + i].revents & POLLIN) {
                AcceptAll(listeners[i], now);
            }
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            const short revents = fds[1 + listeners.size() + i].revents;
            // A connection closed above (made room for a new one) is no longer in the map.
            if (revents && connections.count(polled[i])) {
                OnReady(*polled[i], revents, now);
            }
        }
        ExpireDeadlines(Clock::now());
    }
    // Requests already handed to workers are answered (their reads and writes
    // keep their deadlines); every other connection is cut now.
    for (auto& [key, connection] : connections) {
        if (connection->phase != Connection::Phase::busy) {
            connection->Abort();
        }
    }
}

void ConnectionLoop::AcceptAll(const Listener& listener, Clock::time_point now)
{
    while (true) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: free a silent connection, or wait a little.
                if (!MakeRoom()) {
                    log("connection refused: out of file descriptors");
                    acceptPausedUntil = now + std::chrono::milliseconds(100);
                    return;
                }
                continue;
            }
            return;
        }
        int port = 0;
        std::string address = AddressText(peer, port);
        if (connections.size() >= limits.maxConnections && !MakeRoom()) {
            if (metrics) {
                metrics->CountRefusal(ServerMetrics::Refusal::totalCap);
            }
            Refuse(fd, listener, address, "too many connections");
            continue;
        }
        if (perAddress[address] >= limits.maxConnectionsPerAddress) {
            if (metrics) {
                metrics->CountRefusal(ServerMetrics::Refusal::perAddress);
            }
            Refuse(fd, listener, address, "too many connections from this address");
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        SSL* ssl = nullptr;
        if (listener.tls) {
            ssl = SSL_new(listener.tls);
            if (!ssl || SSL_set_fd(ssl, fd) != 1) {
                if (ssl) {
                    SSL_free(ssl);
                }
                ::close(fd);
                continue;
            }
            SSL_set_accept_state(ssl);
        }
        auto connection = std::make_unique<Connection>(fd, ssl, address, port);
        connection->since = now;
        if (ssl) {
            connection->phase = Connection::Phase::handshake;
            connection->deadline = now + Seconds(limits.handshakeSeconds);
        } else {
            connection->phase = Connection::Phase::idle;
            connection->deadline = now + Seconds(Scarce() ? limits.scarceIdleSeconds : limits.idleSeconds);
        }
        ++perAddress[address];
        connections.emplace(connection.get(), std::move(connection));
        if (metrics) {
            metrics->ConnectionOpened();
        }
    }
}

bool ConnectionLoop::MakeRoom()
{
    // The oldest connection that never sent a request goes first, then the
    // longest idle kept-alive one.
    Connection* victim = nullptr;
    auto rank = [](const Connection& c) { return c.requestsServed == 0 ? 0 : 1; };
    for (auto& [key, connection] : connections) {
        const bool silent = connection->phase == Connection::Phase::idle || connection->phase == Connection::Phase::draining;
        if (!silent) {
            continue;
        }
        if (!victim || rank(*connection) < rank(*victim)
            || (rank(*connection) == rank(*victim) && connection->since < victim->since)) {
            victim = connection.get();
        }
    }
    if (!victim) {
        return false;
    }
    Close(*victim);
    return true;
}

void ConnectionLoop::Refuse(int fd, const Listener& listener, const std::string& address, const char* reason)
{
    if (!listener.tls) {
        static const char reply[] = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        [[maybe_unused]] auto sent = ::send(fd, reply, sizeof reply - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    ::close(fd);
    log("connection refused from " + address + ": " + reason);
}

void ConnectionLoop::OnReady(Connection& connection, short revents, Clock::time_point now)
{
    switch (connection.phase) {
    case Connection::Phase::handshake:
        ContinueHandshake(connection, now);
        break;
    case Connection::Phase::idle:
    case Connection::Phase::header:
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            ReadRequest(connection, now);
        }
        break;
    case Connection::Phase::draining:
        if (!connection.DiscardReceived()) {
            Close(connection);
        }
        break;
    case Connection::Phase::busy:
        break;
    }
}

void ConnectionLoop::ContinueHandshake(Connection& connection, Clock::time_point now)
{
    auto result = connection.Handshake();
    switch (result.status) {
    case Connection::Io::data:
        BecomeIdle(connection, now);
        break;
    case Connection::Io::wantRead:
    case Connection::Io::wantWrite:
        connection.wantsWrite = result.status == Connection::Io::wantWrite;
        break;
    default:
        Close(connection);
        break;
    }
}

void ConnectionLoop::ReadRequest(Connection& connection, Clock::time_point now)
{
    const auto status = connection.ReceiveAvailable(limits.maxHeaderBytes + 1);
    if (!connection.Input().empty() && connection.phase == Connection::Phase::idle) {
        // The request has begun; its headers now have a deadline of their own.
        connection.phase = Connection::Phase::header;
        connection.since = now;
        connection.deadline = now + Seconds(limits.headerSeconds);
    }
    if (connection.HasCompleteHeaders()) {
        Dispatch(connection);
        return;
    }
    if (connection.Input().size() > limits.maxHeaderBytes) {
        static const char reply[] = "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        connection.Send(reply, sizeof reply - 1);
        log("connection from " + connection.Address() + " closed: headers too large");
        Drain(connection, now);
        return;
    }
    if (status == Connection::Io::closed || status == Connection::Io::failed) {
        Close(connection);
    }
}

void ConnectionLoop::BecomeIdle(Connection& connection, Clock::time_point now)
{
    connection.phase = Connection::Phase::idle;
    connection.since = now;
    connection.deadline = now + Seconds(Scarce() ? limits.scarceIdleSeconds : limits.idleSeconds);
    // A pipelined request, or TLS records already decrypted, never wake poll.
    if (connection.HasCompleteHeaders() || connection.TlsPending() || !connection.Input().empty()) {
        ReadRequest(connection, now);
    }
}

void ConnectionLoop::Dispatch(Connection& connection)
{
    connection.phase = Connection::Phase::busy;
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(&connection);
    }
    queueReady.notify_one();
}

void ConnectionLoop::Drain(Connection& connection, Clock::time_point now)
{
    connection.ShutdownSending();
    connection.phase = Connection::Phase::draining;
    connection.since = now;
    connection.deadline = now + std::chrono::seconds(1);
}

void ConnectionLoop::Close(Connection& connection, const char* reason)
{
    if (reason) {
        log("connection from " + connection.Address() + " closed: " + reason);
    }
    auto it = perAddress.find(connection.Address());
    if (it != perAddress.end() && --it->second == 0) {
        perAddress.erase(it);
    }
    if (connections.erase(&connection) && metrics) {
        metrics->ConnectionClosed();
    }
}

void ConnectionLoop::TakeFinished(Clock::time_point now)
{
    std::vector<Finished> done;
    {
        std::lock_guard lock(finishedMutex);
        done.swap(finished);
    }
    for (auto [connection, keepAlive] : done) {
        if (keepAlive) {
            BecomeIdle(*connection, now);
        } else {
            Drain(*connection, now);
        }
    }
}

void ConnectionLoop::ExpireDeadlines(Clock::time_point now)
{
    const bool scarce = Scarce();
    std::vector<std::pair<Connection*, const char*>> expired;
    for (auto& [key, connection] : connections) {
        const auto phase = connection->phase;
        if (phase == Connection::Phase::busy) {
            continue;
        }
        if (connection->deadline <= now) {
            expired.emplace_back(connection.get(),
                phase == Connection::Phase::handshake ? "TLS handshake too slow"
                    : phase == Connection::Phase::header ? "request headers too slow"
                                                         : nullptr);
        } else if (scarce && phase == Connection::Phase::idle && connection->since + Seconds(limits.scarceIdleSeconds) <= now) {
            expired.emplace_back(connection.get(), nullptr);
        }
    }
    for (auto [connection, reason] : expired) {
        if (reason && metrics) {
            metrics->CountRefusal(ServerMetrics::Refusal::slowHeaders);
        }
        Close(*connection, reason);
    }
}

void ConnectionLoop::Work()
{
    IgnoreBrokenPipes();
    while (true) {
        Connection* connection = nullptr;
        {
            std::unique_lock lock(queueMutex);
            ++idleWorkers;
            queueReady.wait(lock, [this] { return stopping || !queue.empty(); });
            --idleWorkers;
            if (queue.empty()) {
                return;
            }
            connection = queue.front();
            queue.pop_front();
        }
        const bool keepAlive = Serve(*connection);
        {
            std::lock_guard lock(finishedMutex);
            finished.push_back({connection, keepAlive});
        }
        Wake();
    }
}

bool ConnectionLoop::Serve(Connection& connection)
{
    ConnectionStream stream(connection, connection.deadline, limits.writeSeconds);
    const bool lastRequest = stopping || connection.requestsServed + 1 >= limits.maxRequestsPerConnection;
    bool clientCloses = false;
    bool parsed = false;
    bool bodyUnread = false;
    size_t headerEnd = 0;
    size_t declared = 0;
    closeRequested = false;
    servingTls = connection.IsTls();
    const bool served = routes.ServeRequest(stream, lastRequest, clientCloses, [&](httplib::Request& request) {
        parsed = true;
        headerEnd = stream.Consumed();
        declared = DeclaredLength(request);
        // A chunked body has no length to check what was read against.
        bodyUnread = request.has_header("Transfer-Encoding");
        const size_t expected = bodyUnread ? limits.maxBodyBytes : std::min(declared, limits.maxBodyBytes);
        const double allowed = limits.bodySeconds
            + static_cast<double>(expected) / static_cast<double>(std::max<size_t>(limits.bodyBytesPerSecond, 1));
        stream.SetReadDeadline(Clock::now() + Seconds(allowed));
    });
    ++connection.requestsServed;
    servingTls = false;
    if (parsed && stream.ReadTimedOut() && metrics) {
        metrics->CountRefusal(ServerMetrics::Refusal::slowBody);
    }
    bodyUnread = bodyUnread || stream.Consumed() - headerEnd < declared;
    return served && parsed && !clientCloses && !lastRequest && !bodyUnread && !closeRequested;
}
