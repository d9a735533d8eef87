#pragma once

// Accepts the connections of the server's ports and keeps them in one poll
// loop while they are silent: a TLS handshake, an idle kept-alive connection
// and a request whose headers trickle in cost no worker. A worker takes a
// connection only once its headers have all arrived, and reads the body
// against a deadline that grows with its declared length. Connections beyond
// the total or per-address cap are refused at once; silent connections are the
// first to go when connections run short.

#include "server/net/Connection.h"
#include "server/net/ConnectionLimits.h"
#include "server/net/RouteServer.h"
#include "server/net/ServerMetrics.h"

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class ConnectionLoop {
public:
    using Log = std::function<void(const std::string&)>;

    ConnectionLoop(RouteServer& routes, ConnectionLimits limits, Log log);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // Takes a listening socket; `tls` (kept by the caller) for a TLS port. Before Start.
    void AddListener(int fd, SSL_CTX* tls);
    // Counts connections and refusals there (kept by the caller); before Start.
    void SetMetrics(ServerMetrics* counted) { metrics = counted; }
    // Whether the request a worker serves now came in over TLS.
    static bool ServingTls();
    bool Start();
    void Stop();
    // Connections are still accepted and served, but none is kept alive after its reply.
    void BeginDraining() { draining = true; }

    // Asks that the connection serving the current request (on a worker) be
    // closed after its reply, for a request whose body is left unread.
    static void CloseAfterReply();
    // True on a worker while it serves a request that a trusted proxy forwarded for
    // a client already at its cap of requests at once: the routes answer 503.
    static bool ClientOverLimit();
    // Requests forwarded by trusted proxies that workers are serving now, over all clients.
    size_t ForwardedInFlight() const;
    // The open-file limit raised to its ceiling, and the total cap it leaves room for
    // beside `reserve` other descriptors (the database, logs, certificates).
    static size_t RoomForConnections(size_t wanted, size_t reserve);

private:
    using Clock = Connection::Clock;
    struct Listener {
        int fd;
        SSL_CTX* tls;
    };
    struct Finished {
        Connection* connection;
        bool keepAlive;
    };

    void Run();
    void Work();
    void AcceptAll(const Listener& listener, Clock::time_point now);
    // Closes the slowest unfinished connection (of `bucket` only, when given) that
    // has had its grace; false when there is none.
    bool MakeRoom(Clock::time_point now, const std::string* bucket = nullptr);
    void ReadProxyHeader(Connection& connection, Clock::time_point now);
    void StartProtocol(Connection& connection, Clock::time_point now);
    bool Count(Connection& connection, const std::string& bucket, Clock::time_point now);
    // The connection's deadline, brought forward while connections are scarce.
    Clock::time_point Due(const Connection& connection, bool scarceEverywhere) const;
    bool ScarceFor(const Connection& connection, bool scarceEverywhere) const;
    // The X-Forwarded-For client of a request from a trusted proxy, counted while it is served.
    std::string ForwardedBucket(const httplib::Request& request) const;
    bool EnterForwarded(const std::string& bucket);
    void LeaveForwarded(const std::string& bucket);
    void Refuse(int fd, const Listener& listener, const std::string& address, const char* reason);
    void OnReady(Connection& connection, short revents, Clock::time_point now);
    void ContinueHandshake(Connection& connection, Clock::time_point now);
    void ReadRequest(Connection& connection, Clock::time_point now);
    void BecomeIdle(Connection& connection, Clock::time_point now);
    void Dispatch(Connection& connection);
    void Drain(Connection& connection, Clock::time_point now);
    void Close(Connection& connection, const char* reason = nullptr);
    void TakeFinished(Clock::time_point now);
    void ExpireDeadlines(Clock::time_point now);
    bool Scarce() const;
    bool Serve(Connection& connection);
    // On a worker, after a kept-alive reply: true when the connection's next request has
    // all its headers within a moment and no other connection waits for a worker.
    bool NextRequestAtHand(Connection& connection);
    void Wake();

    RouteServer& routes;
    const ConnectionLimits limits;
    const Log log;

    std::vector<Listener> listeners;
    ServerMetrics* metrics = nullptr;
    int wakeFd = -1;
    std::thread loopThread;
    std::vector<std::thread> workers;
    std::atomic<bool> stopping {false};
    std::atomic<bool> draining {false};
    bool started = false;

    // Loop thread only.
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
    std::map<std::string, size_t> perAddress;
    uint64_t accepted = 0;
    Clock::time_point acceptPausedUntil;

    mutable std::mutex forwardedMutex;
    std::map<std::string, size_t> forwardedInFlight;

    mutable std::mutex queueMutex;
    std::condition_variable queueReady;
    std::deque<Connection*> queue;
    size_t idleWorkers = 0;

    std::mutex finishedMutex;
    std::vector<Finished> finished;
};
