/*
 * Accepts connections, watches the waiting ones with poll on one thread, and hands each to a pool
 * of workers once its request headers are complete. A worker serves it and returns it through the
 * finished list and a write to wakeFd; the loop then makes it idle again or drains and closes it.
 * Phase busy marks that a worker owns the connection, and the loop leaves it alone meanwhile. The
 * connection map and the per-address counts belong to the loop thread and have no lock; what
 * workers share has mutexes. Listeners must be added before Start.
 */
#include "server/net/ConnectionLoop.h"

#include "server/net/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

namespace {

using Clock = Connection::Clock;

// One set of flags per worker thread, so that the static functions below can answer for the
// request being served without being given its connection. They mean something only on the thread
// that is inside Serve, which resets them for each request.
thread_local bool closeRequested = false;
thread_local bool clientOverLimit = false;

// A PROXY protocol (version 1) line: "PROXY TCP4 SRC DST SPORT DPORT\r\n" or "PROXY UNKNOWN...".
constexpr size_t maxProxyLine = 107;

// The client a PROXY line names: empty for UNKNOWN (a proxy's own check), nullopt when malformed.
std::optional<std::string> ProxyClient(std::string_view line)
{
    if (line.rfind("PROXY UNKNOWN", 0) == 0) {
        return std::string();
    }
    std::vector<std::string> words;
    size_t at = 0;
    // Splits at single spaces, so a doubled or trailing space gives an empty word and the count of
    // six below no longer fits. A well-formed line gives PROXY, the family, two addresses and two
    // ports.
    while (at <= line.size()) {
        const size_t space = line.find(' ', at);
        words.emplace_back(line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
        if (space == std::string_view::npos) {
            break;
        }
        at = space + 1;
    }
    if (words.size() != 6 || words[0] != "PROXY" || (words[1] != "TCP4" && words[1] != "TCP6")) {
        return std::nullopt;
    }
    auto source = ClientAddress::Parse(words[2]);
    auto target = ClientAddress::Parse(words[3]);
    if (!source || !target || source->IsV4() != (words[1] == "TCP4")) {
        return std::nullopt;
    }
    for (const std::string& port : {words[4], words[5]}) {
        int value = -1;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first character it cannot use and accepts a minus sign.
        // Comparing the end rejects "443x", and the range check rejects "-1" and "70000".
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
            return std::nullopt;
        }
    }
    return source->Text();
}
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
    // A header that is missing, not wholly digits or too large for size_t counts as 0: "64k" stops
    // at the k and gives 0, not 64.
    const std::string text = request.get_header_value("Content-Length");
    size_t length = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size() ? length : 0;
}

} // namespace

namespace {

ConnectionLimits Resolved(ConnectionLimits limits)
{
    if (limits.maxConnections == 0) {
        // The 64 descriptors held back are for everything that is not a client connection, such as
        // listeners and files.
        limits.maxConnections = ConnectionLoop::RoomForConnections(0, 64);
    }
    return limits;
}

} // namespace

ConnectionLoop::ConnectionLoop(RouteServer& routes, ConnectionLimits limits, Log log)
    : routes(routes)
    , limits(Resolved(std::move(limits)))
    , log(std::move(log))
{
}

ConnectionLoop::~ConnectionLoop()
{
    // The threads must be gone first: the loop polls these descriptors and the workers write to
    // wakeFd. Closed earlier, their numbers could be reused for something else while still in use
    // here.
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
    // Takes effect when Serve decides on keep-alive, after the reply has been written.
    closeRequested = true;
}

bool ConnectionLoop::ClientOverLimit()
{
    return clientOverLimit;
}

size_t ConnectionLoop::RoomForConnections(size_t wanted, size_t reserve)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        // The soft limit is raised to the hard one, then read back, so that the count below rests
        // on the limit in force even if raising it failed.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const size_t files = limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : static_cast<size_t>(limit.rlim_cur);
    // With 1024 files and 64 in reserve the room is 960. With 70 files it would be 6, so the floor
    // of 16 applies; a limit without end counts as 1048576. A nonzero wish is cut to the room but
    // never raised to it.
    const size_t room = files > reserve + 16 ? files - reserve : 16;
    return wanted == 0 ? room : std::min(wanted, room);
}

bool ConnectionLoop::ServingTls()
{
    return servingTls;
}

bool ConnectionLoop::Start()
{
    // Made before any thread starts, because the loop polls it and workers write to it. If it
    // fails, no thread is running and Start can simply report false.
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        return false;
    }
    started = true;
    // At least one worker, even with a limit of 0, since otherwise dispatched requests would stay
    // in the queue forever.
    for (size_t i = 0; i < std::max<size_t>(limits.workers, 1); ++i) {
        workers.emplace_back([this] { Work(); });
    }
    loopThread = std::thread([this] { Run(); });
    return true;
}

// The loop is joined first, so nothing more is dispatched by the time the workers are told to
// finish. They empty the queue before they return, and only then are the connections destroyed,
// when no thread can hold a pointer to one. A second call, as from the destructor, finds started
// false and does nothing.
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
    // An eventfd adds up what is written to it, so several wake-ups before the loop gets round to
    // reading are taken by one read. One sent before poll begins is not lost either: it makes that
    // poll return at once.
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
}

bool ConnectionLoop::Scarce() const
{
    // Three quarters of the cap, in whole numbers: with 960 allowed, scarcity begins at 720. It
    // also holds when a request is queued and no worker is idle. The map is read without a lock,
    // so this is for the loop thread.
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
        // The order of fds is fixed: wakeFd at 0, then the listeners, then the connections in the
        // order of polled. With two listeners, polled[0] is at index 3.
        fds.push_back({wakeFd, POLLIN, 0});
        const bool accepting = now >= acceptPausedUntil;
        for (const auto& listener : listeners) {
            // A paused listener keeps its place with no events asked for, so that the indices used
            // after poll still fit.
            fds.push_back({listener.fd, static_cast<short>(accepting ? POLLIN : 0), 0});
        }
        auto nextDeadline = now + std::chrono::seconds(1);
        const bool scarce = Scarce();
        for (auto& [key, connection] : connections) {
            if (connection->phase == Connection::Phase::busy) {
                continue;
            }
            const short events = connection->phase == Connection::Phase::handshake && connection->wantsWrite ? POLLOUT : POLLIN;
            fds.push_back({connection->Fd(), events, 0});
            polled.push_back(connection.get());
            nextDeadline = std::min(nextDeadline, Due(*connection, scarce));
        }
        if (!accepting) {
            nextDeadline = std::min(nextDeadline, acceptPausedUntil);
        }
        // The cast rounds down, so one is added: with 2.7 ms left, poll gets 3. Without it the
        // loop would wake just before the deadline and spin through polls of 0 ms until it passed.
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
        // Finished connections come back before new ones are accepted, so that MakeRoom can
        // already choose among them when a cap is reached.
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
        // Deadlines are judged after the events, so a connection whose bytes have arrived gets its
        // next phase first. The clock is read again because the work above took time.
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
    // Takes clients until accept4 has no more. The listener must be non-blocking, or the last call
    // would hold up every waiting connection.
    while (true) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // An aborted client says nothing about those queued behind it, so the next one is
            // tried.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: free a silent connection, or wait a little.
                if (!MakeRoom(now)) {
                    log("connection refused: out of file descriptors");
                    // The client stays in the listener's queue and keeps it readable. Polled again
                    // at once, the listener would keep the loop spinning for as long as
                    // descriptors are short.
                    acceptPausedUntil = now + std::chrono::milliseconds(100);
                    return;
                }
                continue;
            }
            return;
        }
        int port = 0;
        std::string address = AddressText(peer, port);
        const auto client = ClientAddress::From(peer);
        const bool fromProxy = client && AnyContains(limits.trustedProxies, *client);
        // The total cap comes before the cap of the address, and one MakeRoom call closes one
        // connection, which is the one place needed. Until a Connection owns it, fd has to be
        // closed on each way out of this iteration, in Refuse or by hand.
        if (connections.size() >= limits.maxConnections && !MakeRoom(now)) {
            if (metrics) {
                metrics->CountRefusal(ServerMetrics::Refusal::totalCap);
            }
            Refuse(fd, listener, address, "too many connections");
            continue;
        }
        const std::string bucket = client ? client->Bucket() : address;
        if (!fromProxy && perAddress[bucket] >= limits.maxConnectionsPerAddress && !MakeRoom(now, &bucket)) {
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
        // The map takes over the pointer, not the object, so this reference stays good after the
        // move.
        Connection& added = *connection;
        added.order = ++accepted;
        connections.emplace(connection.get(), std::move(connection));
        if (metrics) {
            metrics->ConnectionOpened();
        }
        // A proxy's own connection stays uncounted. It is counted later if a PROXY line names its
        // client, while clients named in X-Forwarded-For are counted per request.
        if (!fromProxy) {
            added.bucket = bucket;
            added.counted = true;
            ++perAddress[bucket];
        }
        if (fromProxy && limits.proxyProtocol) {
            // The proxy's line comes first, before any TLS.
            added.phase = Connection::Phase::proxyHeader;
            added.since = now;
            added.deadline = now + Seconds(limits.handshakeSeconds);
            continue;
        }
        // A proxy that speaks the PROXY protocol has left this path above, so its connections keep
        // forwards false and their X-Forwarded-For is not used for counting.
        added.forwards = fromProxy;
        StartProtocol(added, now);
    }
}

void ConnectionLoop::StartProtocol(Connection& connection, Clock::time_point now)
{
    connection.since = now;
    if (connection.IsTls()) {
        connection.phase = Connection::Phase::handshake;
        connection.deadline = now + Seconds(limits.handshakeSeconds);
    } else {
        connection.phase = Connection::Phase::idle;
        // Scarcity now sets a short deadline for good. Scarcity that begins later is applied by
        // Due, which leaves the stored deadline as it is.
        connection.deadline = now + Seconds(Scarce() ? limits.scarceIdleSeconds : limits.idleSeconds);
    }
}

void ConnectionLoop::ReadProxyHeader(Connection& connection, Clock::time_point now)
{
    // Peeked first, so that nothing after the line (a TLS hello, a request) is taken.
    char line[maxProxyLine + 1];
    const ssize_t peeked = ::recv(connection.Fd(), line, sizeof line, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Close(connection);
        return;
    }
    if (peeked < 0) {
        return;
    }
    const std::string_view seen(line, static_cast<size_t>(peeked));
    const size_t end = seen.find("\r\n");
    if (end == std::string_view::npos) {
        // The buffer holds one byte more than the longest line, so 108 bytes without a line end
        // prove that the line is too long. Five bytes are enough to see that it does not begin
        // with PROXY; with fewer, the rest is awaited.
        if (seen.size() > maxProxyLine || (seen.size() >= 5 && seen.rfind("PROXY", 0) != 0)) {
            Close(connection, "no PROXY line from the proxy");
        }
        return;
    }
    auto client = ProxyClient(seen.substr(0, end));
    // Now the line is really taken, with its two end bytes: an end at 40 takes 42 bytes, and what
    // follows stays in the socket for TLS or the request reader. ProxyClient has already copied
    // the address out of the buffer this overwrites.
    [[maybe_unused]] auto taken = ::recv(connection.Fd(), line, end + 2, MSG_DONTWAIT);
    if (!client) {
        Close(connection, "malformed PROXY line");
        return;
    }
    // An UNKNOWN line names nobody, so the connection keeps the proxy's address and stays
    // uncounted. Otherwise the text came from a parsed address, and the unchecked dereference
    // relies on Parse accepting it again.
    if (!client->empty()) {
        const std::string bucket = ClientAddress::Parse(*client)->Bucket();
        connection.SetAddress(*client);
        if (!Count(connection, bucket, now)) {
            Close(connection, "too many connections from this address");
            return;
        }
    }
    StartProtocol(connection, now);
}

bool ConnectionLoop::Count(Connection& connection, const std::string& bucket, Clock::time_point now)
{
    // The connection itself is not counted yet, and MakeRoom passes over uncounted ones when given
    // a bucket, so it cannot be closed here to make room for itself.
    if (perAddress[bucket] >= limits.maxConnectionsPerAddress && !MakeRoom(now, &bucket)) {
        return false;
    }
    connection.bucket = bucket;
    connection.counted = true;
    ++perAddress[bucket];
    return true;
}

bool ConnectionLoop::MakeRoom(Clock::time_point now, const std::string* bucket)
{
    // Slowest progress first: a closing connection, then those that never finished a
    // request, by the bytes of their unfinished phase per second (a silent TLS socket
    // and a trickle of header lines rank alike), the oldest first among equals; kept-alive
    // connections between requests come last.
    Connection* victim = nullptr;
    int victimRank = 0;
    double victimRate = 0;
    const double grace = limits.evictionGraceSeconds;
    for (auto& [key, connection] : connections) {
        const auto phase = connection->phase;
        // A busy connection is in a worker's hands and cannot be closed from here. With a bucket,
        // only connections counted under it would lower its count, so the others are passed over.
        if (phase == Connection::Phase::busy || (bucket && (!connection->counted || connection->bucket != *bucket))) {
            continue;
        }
        const double age = std::chrono::duration<double>(now - connection->since).count();
        if (phase != Connection::Phase::draining && age < grace) {
            continue;
        }
        const int rank = phase == Connection::Phase::draining ? 0 : connection->requestsServed == 0 ? 1 : 2;
        const double bytes = phase == Connection::Phase::header ? static_cast<double>(connection->Input().size()) : 0;
        // The 512 bytes give silent connections a rate that falls with age: after 4 seconds a
        // silent one has 512 / 4 = 128, while one with 1536 header bytes has 2048 / 4 = 512, so
        // the silent one goes first. The lower bound on age prevents a division by zero for a
        // phase that has just begun.
        const double rate = (bytes + 512) / std::max(age, 0.001);
        if (!victim || rank < victimRank || (rank == victimRank && rate < victimRate)
            || (rank == victimRank && rate == victimRate
                && (connection->since < victim->since
                    || (connection->since == victim->since && connection->order < victim->order)))) {
            victim = connection.get();
            victimRank = rank;
            victimRate = rate;
        }
    }
    if (!victim) {
        return false;
    }
    // The victim is destroyed here. Just those that never finished a request are logged; ending a
    // draining or kept-alive connection is routine.
    Close(*victim, victimRank == 1 ? "made room for a new connection" : nullptr);
    return true;
}

void ConnectionLoop::Refuse(int fd, const Listener& listener, const std::string& address, const char* reason)
{
    // A TLS client expects a handshake and could not read a plain reply, so it just sees the
    // close. The send does not wait: a client being turned away must not hold up the loop. The
    // last byte of the array, its terminating zero, is not sent.
    if (!listener.tls) {
        static const char reply[] = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        [[maybe_unused]] auto sent = ::send(fd, reply, sizeof reply - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    ::close(fd);
    log("connection refused from " + address + ": " + reason);
}

void ConnectionLoop::OnReady(Connection& connection, short revents, Clock::time_point now)
{
    // Any of these steps may destroy the connection or hand it to a worker, so the caller must not
    // use it afterwards.
    switch (connection.phase) {
    case Connection::Phase::proxyHeader:
        ReadProxyHeader(connection, now);
        break;
    case Connection::Phase::handshake:
        ContinueHandshake(connection, now);
        break;
    case Connection::Phase::idle:
    case Connection::Phase::header:
        // poll reports hang-ups and errors even when not asked to; reading is what turns them into
        // a closed or failed status.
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
        // The first request may have arrived together with the end of the handshake, and
        // BecomeIdle looks for it at once.
        BecomeIdle(connection, now);
        break;
    case Connection::Io::wantRead:
    case Connection::Io::wantWrite:
        // Run polls for writing only while this is set. A socket that can take more is nearly
        // always ready, so asking without need would make poll return at once every time.
        connection.wantsWrite = result.status == Connection::Io::wantWrite;
        break;
    default:
        Close(connection);
        break;
    }
}

void ConnectionLoop::ReadRequest(Connection& connection, Clock::time_point now)
{
    // One byte over the limit tells full from too large: with a limit of 16384, 16385 buffered
    // bytes without the end of the headers bring the 431 reply, while 16384 may still wait for
    // more.
    const auto status = connection.ReceiveAvailable(limits.maxHeaderBytes + 1);
    if (!connection.Input().empty() && connection.phase == Connection::Phase::idle) {
        // The request has begun; its headers now have a deadline of their own.
        connection.phase = Connection::Phase::header;
        connection.since = now;
        // Set once, on the change from idle. Further bytes do not renew it, so headers sent a byte
        // at a time still have to end in time.
        connection.deadline = now + Seconds(limits.headerSeconds);
    }
    // Checked before the status, so that a client that sends its request and then closes its
    // sending side is still answered.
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
    // Set before the connection is queued: once it is there a worker may already be using it, and
    // the loop may no longer touch it. The deadline set for the headers goes with it and is the
    // first read deadline of Serve.
    connection.phase = Connection::Phase::busy;
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(&connection);
    }
    queueReady.notify_one();
}

void ConnectionLoop::Drain(Connection& connection, Clock::time_point now)
{
    // Closing a socket with unread bytes can send a reset, which may destroy the reply before the
    // client has read it. So sending ends first, and for up to a second the loop discards what
    // still comes.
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
    // Everything that needs the connection comes before the erase below, which destroys it and
    // closes its socket. A count that reaches 0 is removed, so the map holds no entry for a client
    // that has left.
    if (connection.counted) {
        auto it = perAddress.find(connection.bucket);
        if (it != perAddress.end() && --it->second == 0) {
            perAddress.erase(it);
        }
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
        // Swapped out under the lock, so that workers can go on reporting while these are handled.
        // The pointers are still good, because the loop does not close busy connections.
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

bool ConnectionLoop::ScarceFor(const Connection& connection, bool scarceEverywhere) const
{
    if (scarceEverywhere) {
        return true;
    }
    if (!connection.counted) {
        return false;
    }
    auto it = perAddress.find(connection.bucket);
    // Three quarters of one address's share: with 64 allowed, its connections get the short
    // deadlines from the 48th on, even if the server has room otherwise.
    return it != perAddress.end() && it->second * 4 >= limits.maxConnectionsPerAddress * 3;
}

ConnectionLoop::Clock::time_point ConnectionLoop::Due(const Connection& connection, bool scarceEverywhere) const
{
    if (!ScarceFor(connection, scarceEverywhere)) {
        return connection.deadline;
    }
    switch (connection.phase) {
    case Connection::Phase::proxyHeader:
    case Connection::Phase::handshake:
        // The short limit counts from the start of the phase and can only bring the deadline
        // forward. A connection idle for 2 seconds with 5 allowed is overdue at once when scarcity
        // begins and 0.5 applies; if scarcity ends before it is closed, its own deadline counts
        // again.
        return std::min(connection.deadline, connection.since + Seconds(limits.scarceHandshakeSeconds));
    case Connection::Phase::header:
        return std::min(connection.deadline, connection.since + Seconds(limits.scarceHeaderSeconds));
    case Connection::Phase::idle:
        return std::min(connection.deadline, connection.since + Seconds(limits.scarceIdleSeconds));
    default:
        return connection.deadline;
    }
}

void ConnectionLoop::ExpireDeadlines(Clock::time_point now)
{
    const bool scarce = Scarce();
    // Collected first, because Close erases from the map that is being walked.
    std::vector<std::pair<Connection*, const char*>> expired;
    for (auto& [key, connection] : connections) {
        const auto phase = connection->phase;
        if (phase == Connection::Phase::busy) {
            continue;
        }
        if (Due(*connection, scarce) <= now) {
            expired.emplace_back(connection.get(),
                phase == Connection::Phase::handshake ? "TLS handshake too slow"
                    : phase == Connection::Phase::header ? "request headers too slow"
                    : phase == Connection::Phase::proxyHeader ? "PROXY line too slow"
                                                         : nullptr);
        }
    }
    for (auto [connection, reason] : expired) {
        // A reason marks a client that was too slow, and all three kinds count as slowHeaders. An
        // idle or draining connection whose time is up has none: that is a normal end, neither
        // logged nor counted.
        if (reason && metrics) {
            metrics->CountRefusal(ServerMetrics::Refusal::slowHeaders);
        }
        Close(*connection, reason);
    }
}

std::string ConnectionLoop::ForwardedBucket(const httplib::Request& request) const
{
    // The last hop that is not one of ours is the client; an address that does not
    // read as one leaves the request uncounted rather than counted wrongly.
    const std::string chain = request.get_header_value("X-Forwarded-For");
    // Read from the right, where the nearest proxies add their entries; those further left are
    // whatever the client sent. In "A, B, P" with P trusted, P is skipped, B gives the bucket and
    // A is not looked at. No header, or trusted hops alone, gives an empty bucket.
    size_t end = chain.size();
    while (end > 0) {
        const size_t comma = chain.rfind(',', end - 1);
        const size_t begin = comma == std::string::npos ? 0 : comma + 1;
        std::string hop = chain.substr(begin, end - begin);
        hop.erase(0, hop.find_first_not_of(" \t"));
        // For a blank hop the erase above has removed everything, and npos + 1 wraps to 0, which
        // is still a valid position in the empty string.
        hop.erase(hop.find_last_not_of(" \t") + 1);
        auto address = ClientAddress::Parse(hop);
        if (!address) {
            return {};
        }
        if (!AnyContains(limits.trustedProxies, *address)) {
            return address->Bucket();
        }
        if (comma == std::string::npos) {
            break;
        }
        end = comma;
    }
    return {};
}

// Counts requests in progress rather than connections, since one proxy connection can carry many
// clients in turn. The cap is the one for connections: with 64, the 65th request at a time is
// turned down. Each true must be matched by one LeaveForwarded, and a false by none.
bool ConnectionLoop::EnterForwarded(const std::string& bucket)
{
    std::lock_guard lock(forwardedMutex);
    size_t& count = forwardedInFlight[bucket];
    if (count >= limits.maxConnectionsPerAddress) {
        return false;
    }
    ++count;
    return true;
}

size_t ConnectionLoop::ForwardedInFlight() const
{
    std::lock_guard lock(forwardedMutex);
    size_t total = 0;
    for (const auto& [bucket, count] : forwardedInFlight) {
        total += count;
    }
    return total;
}

void ConnectionLoop::LeaveForwarded(const std::string& bucket)
{
    std::lock_guard lock(forwardedMutex);
    auto it = forwardedInFlight.find(bucket);
    if (it != forwardedInFlight.end() && --it->second == 0) {
        forwardedInFlight.erase(it);
    }
}

void ConnectionLoop::Work()
{
    IgnoreBrokenPipes();
    while (true) {
        Connection* connection = nullptr;
        {
            std::unique_lock lock(queueMutex);
            // Changed under the same lock as the queue, so that Scarce sees the two in agreement.
            ++idleWorkers;
            queueReady.wait(lock, [this] { return stopping || !queue.empty(); });
            --idleWorkers;
            // An empty queue after the wait means stopping. While requests are still queued a
            // stopping worker goes on serving them.
            if (queue.empty()) {
                return;
            }
            connection = queue.front();
            queue.pop_front();
        }
        bool keepAlive = Serve(*connection);
        while (keepAlive && NextRequestAtHand(*connection)) {
            const auto now = Clock::now();
            // The connection is still busy, so the loop does not look at these values; Serve takes
            // the deadline for its reads.
            connection->since = now;
            connection->deadline = now + Seconds(limits.headerSeconds);
            keepAlive = Serve(*connection);
        }
        {
            std::lock_guard lock(finishedMutex);
            // From here on the connection is the loop's again. The wake-up comes after the entry,
            // or the loop could look, find nothing and sleep on.
            finished.push_back({connection, keepAlive});
        }
        Wake();
    }
}

bool ConnectionLoop::NextRequestAtHand(Connection& connection)
{
    if (limits.keepServingSeconds <= 0) {
        return false;
    }
    // Staying with a connection for a moment saves a trip through the loop between two close
    // requests. The queue is checked before each wait but not during it, so this time is also the
    // longest that a newly queued request is kept waiting by this worker's wait.
    const auto until = Clock::now() + Seconds(limits.keepServingSeconds);
    while (!stopping && !draining) {
        {
            std::lock_guard lock(queueMutex);
            if (!queue.empty()) {
                return false;
            }
        }
        if (connection.HasCompleteHeaders()) {
            return true;
        }
        const auto status = connection.ReceiveAvailable(limits.maxHeaderBytes + 1);
        if (connection.HasCompleteHeaders()) {
            return true;
        }
        // A request begun but not whole, a closed socket or a silent one: the loop
        // watches it with the deadlines of its phase.
        if (!connection.Input().empty() || status != Connection::Io::wantRead) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd entry {connection.Fd(), POLLIN, 0};
        // poll counts in whole milliseconds, ppoll in nanoseconds, so a wait shorter than a
        // millisecond keeps its length: 200 microseconds become 0 seconds and 200000 nanoseconds.
        const timespec wait {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
        if (::ppoll(&entry, 1, &wait, nullptr) == 0) {
            return false;
        }
    }
    return false;
}

bool ConnectionLoop::Serve(Connection& connection)
{
    ConnectionStream stream(connection, connection.deadline, limits.writeSeconds);
    // Known before the request is read, so that it can be passed to ServeRequest. With 1000
    // allowed, the request that finds 999 served is the last.
    const bool lastRequest = stopping || draining || connection.requestsServed + 1 >= limits.maxRequestsPerConnection;
    bool clientCloses = false;
    bool parsed = false;
    bool bodyUnread = false;
    size_t headerEnd = 0;
    size_t declared = 0;
    // This thread served other connections before, and their flags must not carry over.
    closeRequested = false;
    clientOverLimit = false;
    std::string forwarded;
    servingTls = connection.IsTls();
    const bool served = routes.ServeRequest(stream, lastRequest, clientCloses, [&](httplib::Request& request) {
        parsed = true;
        if (connection.forwards) {
            forwarded = ForwardedBucket(request);
            if (!forwarded.empty() && !EnterForwarded(forwarded)) {
                clientOverLimit = true;
                // No place was taken, so the name is cleared to keep LeaveForwarded below from
                // giving one back. The handler learns of it through ClientOverLimit.
                forwarded.clear();
            }
        }
        // The body is measured from here, so this callback has to run when the headers have been
        // consumed and the body has not.
        headerEnd = stream.Consumed();
        declared = DeclaredLength(request);
        // A chunked body has no length to check what was read against.
        bodyUnread = request.has_header("Transfer-Encoding");
        const size_t expected = bodyUnread ? limits.maxBodyBytes : std::min(declared, limits.maxBodyBytes);
        // A declared 32768 bytes at 16384 per second gives 5 + 2 = 7 seconds. Chunked bodies and
        // those declared over the limit are reckoned at maxBodyBytes, 65536, which gives 9.
        const double allowed = limits.bodySeconds
            + static_cast<double>(expected) / static_cast<double>(std::max<size_t>(limits.bodyBytesPerSecond, 1));
        stream.SetReadDeadline(Clock::now() + Seconds(allowed));
    });
    // Flushed before the forwarded place is given back, so a client that is slow to take its reply
    // still holds its place.
    const bool flushed = stream.Flush();
    if (!forwarded.empty()) {
        LeaveForwarded(forwarded);
    }
    clientOverLimit = false;
    ++connection.requestsServed;
    servingTls = false;
    // Without parsed headers the time ran out before any body, which is not a slow body.
    if (parsed && stream.ReadTimedOut() && metrics) {
        metrics->CountRefusal(ServerMetrics::Refusal::slowBody);
    }
    // Body bytes left unread would be taken for the start of the next request, so the connection
    // cannot be kept: 5000 declared and 1200 consumed since headerEnd ends it. A chunked request
    // ends it in every case.
    bodyUnread = bodyUnread || stream.Consumed() - headerEnd < declared;
    return served && flushed && parsed && !clientCloses && !lastRequest && !bodyUnread && !closeRequested;
}
