#pragma once

// The demo course server: the app's REST API, the pictures, the reward route
// and the geolocation route, on a plain port and a TLS port of 127.0.0.1.
// It owns the store and the connections; the routes themselves live in routes/.

#include "server/admin/DatabaseLock.h"
#include "server/config/ServerConfig.h"
#include "server/identity/IdentityVerifier.h"
#include "server/net/ConnectionLimits.h"
#include "server/net/ConnectionLoop.h"
#include "server/net/RouteServer.h"
#include "server/net/ServerMetrics.h"
#include "server/net/TlsContext.h"
#include "server/net/BufferedLineWriter.h"
#include "server/routes/PictureCache.h"
#include "server/routes/RouteContext.h"
#include "server/store/CourseStore.h"
#include "server/store/Database.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include "server/routes/LessonMediaRoutes.h"

#include <optional>
#include <string>
#include <thread>

class CourseServer {
public:
    struct Settings {
        ServerConfig config;
        // A SQLite file path or a postgresql:// address (without a password).
        std::string dbPath;
        // The PostgreSQL password, read from a file by main; never logged.
        std::string dbPassword;
        // Database connections of this process at most.
        size_t dbPoolSize = 8;
        std::string dataDir;
        std::string host = "127.0.0.1";
        int port = 0;    // 0: any free port
        int tlsPort = 0; // 0: any free port
        bool enableTls = true;
        size_t maxBodyBytes = 64 * 1024;
        // Workers, connection caps and the deadlines of slow clients.
        ConnectionLimits limits;
        // Receives one line per request and per refusal; stderr when empty.
        std::function<void(const std::string&)> log;
        // Unix seconds; the system clock when empty.
        std::function<int64_t()> clock;
        // Size of a fresh database (an existing one is used as it is).
        SeedSize seed;
        // Where the demo's lesson videos are (lesson-video-N.webm); empty: none.
        std::string lessonVideoDir;
        // Called inside each purchase transaction (see CourseStore); tests only.
        std::function<void()> purchaseHook;
    };

    explicit CourseServer(Settings settings);
    ~CourseServer();
    CourseServer(const CourseServer&) = delete;
    CourseServer& operator=(const CourseServer&) = delete;

    // Opens the database, prepares the certificate and starts listening.
    // Returns an error text on failure.
    std::optional<std::string> Start();
    void Stop();
    // The start of a drain: "/readyz" answers 503 and each reply closes its connection,
    // while requests are still served until Stop.
    void BeginDraining();

    int Port() const { return port; }
    int TlsPort() const { return tlsPort; }
    const std::string& CertificatePath() const { return certificatePath; }
    // A line of the server's log, in its format (text or JSON).
    void Note(const std::string& line) const { Log(line); }
    // The port of GET /metrics when it has one of its own, else -1.
    int MetricsPort() const { return metricsPort; }
    const std::string& BaseUrl() const { return baseUrl; }
    // The routes, to serve a request from a stream of one's own (after Start).
    RouteServer& Routes() { return *routes; }
    // Requests that trusted proxies forwarded and workers serve now (after Start).
    size_t ForwardedInFlight() const { return loop->ForwardedInFlight(); }
    // Pictures made so far and kept for the next request.
    size_t CachedPictures() { return pictures.Size(); }

private:
    using Request = httplib::Request;
    using Response = httplib::Response;

    void Configure(httplib::Server& server);
    std::optional<std::string> CheckDemoMode();
    // Refuses, before its body is read, a request that the routes would not read whole,
    // and one a proxy forwarded for a client already at its cap.
    httplib::Server::HandlerResponse RefuseUnreadableBody(const Request& request, Response& response);
    void RegisterRoutes(httplib::Server& server);
    void Log(const std::string& line) const;
    void WriteLine(const std::string& line) const;
    // Compresses and counts a reply about to be sent; then LogRequest once it is sent.
    void FinishReply(const Request& request, Response& response);
    void LogRequest(const Request& request, const Response& response) const;
    void ServeMetrics(const Request& request, Response& response);
    int64_t Now() const;

    Settings settings;
    // Shared with the other servers of a SQLite file; a restore waits for none of them.
    std::optional<DatabaseLock> databaseLock;
    std::unique_ptr<Database> database;
    std::unique_ptr<CourseStore> store;
    std::unique_ptr<IdentityVerifier> verifier;
    std::unique_ptr<RouteContext> routeContext;
    std::unique_ptr<RouteServer> routes;
    std::unique_ptr<TlsContext> tls;
    std::unique_ptr<ConnectionLoop> loop;
    std::unique_ptr<ServerMetrics> metrics;
    // GET /metrics on a port of its own, when the settings ask for one.
    std::unique_ptr<RouteServer> metricsRoutes;
    std::unique_ptr<ConnectionLoop> metricsLoop;
    int metricsPort = -1;
    int port = -1;
    int tlsPort = -1;
    std::string certificatePath;
    std::string baseUrl;
    // Set when stopping: the load balancer sees the process as not ready while requests drain.
    std::atomic<bool> stopping {false};

    mutable std::mutex logMutex;
    // The lines of requests to stderr, written in batches (when no log function is set).
    std::unique_ptr<BufferedLineWriter> requestLog;
    PictureCache pictures;
    LessonVideos lessonVideos;
};
