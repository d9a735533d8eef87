/*
 * Builds an HTTP server out of a database, a store, a sign-in verifier, routes and connection
 * loops, and runs it from Start to Stop. Start creates the parts in order of dependency, because
 * later ones hold references or pointers to earlier ones. A routed request passes
 * RefuseUnreadableBody, its handler, FinishReply and, once sent, LogRequest. These steps share the
 * start time and the request id through thread-local variables, so one thread has to carry a
 * request all the way. Log redacts messages, and WriteLine puts lines out one by one under
 * logMutex.
 */
#include "server/CourseServer.h"

#include "server/DecimalId.h"
#include "platform/system/LogRedaction.h"
#include "server/net/ListeningSocket.h"
#include "server/net/RequestLog.h"
#include "server/net/ReplyCompression.h"
#include "server/net/TlsCertificate.h"
#include "server/routes/Routes.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

using Routes::ErrorReply;
using Routes::LogSafe;

// Texts the app shows to the user as they come.
const std::string textNotFound = "الصفحة المطلوبة غير موجودة";
const std::string textTooLarge = "حجم الطلب كبير جدا";
const std::string textUnsupportedEncoding = "ترميز الطلب غير مدعوم";
const std::string textBusy = "الخادم مشغول حاول مرة اخرى";

// The request a worker serves: when routing began and the id its reply carries.
thread_local std::chrono::steady_clock::time_point requestStart;
thread_local std::string requestId;

} // namespace

CourseServer::CourseServer(Settings settings)
    : settings(std::move(settings))
{
}

CourseServer::~CourseServer()
{
    // Works after a Start that failed halfway or never ran, because Stop tests each pointer.
    Stop();
}

void CourseServer::Log(const std::string& line) const
{
    // A last guard: an e-mail address or number a message carries never reaches the journal.
    WriteLine(RequestLog::MessageLine(RedactPersonalData(line), settings.config.jsonLog));
}

void CourseServer::FinishReply(const Request& request, Response& response)
{
    if (!response.has_header("X-Request-Id")) {
        // Refused before routing (a request line that does not parse): an id all the same.
        requestId = RequestLog::NewRequestId();
        requestStart = std::chrono::steady_clock::now();
        response.set_header("X-Request-Id", requestId);
    }
    // Size and encoding are noted before CompressReply may change the response. A reply that a
    // route had already encoded is then not counted as compressed here.
    const size_t before = response.body.size();
    const bool wasEncoded = response.has_header("Content-Encoding");
    CompressReply(request, response);
    if (!metrics) {
        return;
    }
    if (!wasEncoded && response.has_header("Content-Encoding")) {
        metrics->CountCompressed(before, response.body.size());
    }
    // Counted before the reply leaves, so a client that has its reply finds it counted.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - requestStart).count();
    metrics->CountRequest(RequestLog::RouteLabel(request.path), RequestLog::MethodLabel(request.method), response.status,
        seconds);
}

void CourseServer::LogRequest(const Request& request, const Response& response) const
{
    // Written once the reply has gone: its time includes sending it.
    const auto now = std::chrono::steady_clock::now();
    const std::string_view route = RequestLog::RouteLabel(request.path);
    const std::string_view method = RequestLog::MethodLabel(request.method);
    const double seconds = std::chrono::duration<double>(now - requestStart).count();
    // The route pattern only: paths, queries and headers may hold ids and tokens.
    std::string line = RequestLog::RequestLine({method, route, response.status, seconds, response.body.size(), requestId},
        settings.config.jsonLog);
    // With a log callback in the settings, or before there is a buffered writer, the line goes out
    // at once through WriteLine instead.
    if (requestLog && !settings.log) {
        // Gathered and written in batches: one line per request without a write each.
        requestLog->Add(line);
    } else {
        WriteLine(line);
    }
    // The thread goes on to other requests, and this id must not stay behind for them.
    requestId.clear();
}

void CourseServer::WriteLine(const std::string& line) const
{
    // One line at a time, whole, whichever thread logs; after the request lines before it.
    std::lock_guard lock(logMutex);
    // The callback runs while logMutex is held, so it must not log through this server again: that
    // would lock a mutex its own thread already has. The last branch serves lines logged before
    // Start has made the buffered writer.
    if (settings.log) {
        settings.log(line);
    } else if (requestLog) {
        // Flush takes the message along, which puts it behind the request lines gathered so far.
        requestLog->Flush(line);
    } else {
        std::cerr << line << '\n' << std::flush;
    }
}

int64_t CourseServer::Now() const
{
    // A clock in the settings replaces the system's for the verifier's warm-up and for the routes,
    // which both ask here. Either way the unit is seconds; the system's count starts at 1970.
    if (settings.clock) {
        return settings.clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace {

bool IsLoopbackHost(const std::string& host)
{
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

} // namespace

// Demo tokens and the demo reward route let whoever holds the demo secrets sign in as
// anyone and credit points: said loudly, and kept off any address but loopback.
std::optional<std::string> CourseServer::CheckDemoMode()
{
    const ServerConfig& config = settings.config;
    if (!config.AnyDemo()) {
        return std::nullopt;
    }
    std::string parts;
    if (config.facebook.kind == "demo") parts += " facebook sign-in,";
    if (config.google.kind == "demo") parts += " google sign-in,";
    if (config.demoRewards) parts += " /demo/reward,";
    // Each part has a leading space and a trailing comma. Google and rewards together give "
    // google sign-in, /demo/reward,", which loses its last comma here and its first space in
    // substr(1). pop_back needs a character to remove, so AnyDemo may be true only when one of the
    // three tests above is.
    parts.pop_back();
    if (!IsLoopbackHost(settings.host) && !config.allowDemoOnPublicAddress) {
        return "demo mode (" + parts.substr(1) + ") refused on " + settings.host
            + ": anyone with the demo secrets could sign in as any user; listen on 127.0.0.1, or set allowDemoOnPublicAddress";
    }
    Log("WARNING: DEMO MODE:" + parts + " accept what the demo secrets sign; anyone holding them can sign in as any user"
        + (config.demoRewards ? " and credit points" : "") + ". Never run this for real users.");
    return std::nullopt;
}

// Gives nothing on success and the reason on failure. A failure leaves the parts built so far in
// their members, for Stop and the destructor to deal with.
std::optional<std::string> CourseServer::Start()
{
    std::error_code error;
    if (!settings.dataDir.empty()) {
        std::filesystem::create_directories(settings.dataDir, error);
        if (error) {
            return "cannot create data directory " + settings.dataDir + ": " + error.message();
        }
    }
    // The writer goes straight to the file descriptor, so text still held by cerr is flushed
    // first, or it would come out after newer lines.
    if (!settings.log && !requestLog) {
        std::cerr << std::flush;
        requestLog = std::make_unique<BufferedLineWriter>(STDERR_FILENO);
    }
    // A Postgres address names a server, so there is no local file to lock. For a file the lock is
    // taken before the database opens and is kept in a member, to last beyond this function.
    if (!Database::IsPostgresAddress(settings.dbPath)) {
        std::string refused;
        databaseLock = DatabaseLock::Take(settings.dbPath, DatabaseLock::Kind::shared, refused);
        if (!databaseLock) {
            return "database " + settings.dbPath + ": " + refused;
        }
    }
    Database::Settings databaseSettings;
    databaseSettings.address = settings.dbPath;
    databaseSettings.password = settings.dbPassword;
    databaseSettings.poolSize = settings.dbPoolSize;
    database = std::make_unique<Database>(std::move(databaseSettings));
    if (auto failure = database->Open(settings.seed)) {
        return "database " + settings.dbPath + ": " + *failure;
    }
    store = std::make_unique<CourseStore>(*database);
    store->SetPurchaseHook(settings.purchaseHook);
    store->SetSessionPolicy({settings.config.sessionLifetimeSeconds, settings.config.maxSessionsPerUser});
    // Checked before any socket opens, so a refused demo set-up never listens.
    if (auto refusal = CheckDemoMode()) {
        return refusal;
    }
    verifier = std::make_unique<IdentityVerifier>(settings.config, [this](const std::string& line) { Log(line); });
    verifier->Warm(Now());
    // baseUrl gets its value only further down, once the port is known. The two functions capture
    // this, so the server object must stay at its address while the context is in use.
    routeContext = std::make_unique<RouteContext>(RouteContext {*store, *database, *verifier, settings.config, baseUrl,
        stopping, [this](const std::string& line) { Log(line); }, [this] { return Now(); }});
    // With metrics off the pointer stays null; FinishReply and RegisterRoutes test it before use.
    if (settings.config.metrics) {
        metrics = std::make_unique<ServerMetrics>();
        metrics->SetMigrationVersion(database->SchemaVersion());
        // A function and not a set of numbers, so each call asks the pool and the store for their
        // current state.
        metrics->SetTotalsSource([this] {
            const auto pool = database->Stats();
            return ServerMetrics::Totals {static_cast<int64_t>(pool.size), static_cast<int64_t>(pool.open),
                static_cast<int64_t>(pool.waits), static_cast<int64_t>(pool.timeouts), store->SessionsStarted(),
                store->SessionsEnded()};
        });
        routeContext->metrics = metrics.get();
    }

    lessonVideos.Load(settings.lessonVideoDir);
    // A directory without videos is worth a log line but does not stop the start.
    if (!settings.lessonVideoDir.empty() && lessonVideos.Count() == 0) {
        Log("no lesson videos in " + settings.lessonVideoDir);
    }
    routes = std::make_unique<RouteServer>();
    // Has to follow the context and the metrics: RegisterRoutes dereferences the first and looks
    // at the second to decide about /metrics.
    Configure(*routes);
    // A copy, so the metrics port below can start from the configured limits. With a database pool
    // of 8, the reserve passed along is 64 + 2 * 8 = 80.
    ConnectionLimits limits = settings.limits;
    limits.maxBodyBytes = settings.maxBodyBytes;
    // Beside the connections: the database's, the listeners, logs, certificates, pictures.
    limits.maxConnections = ConnectionLoop::RoomForConnections(limits.maxConnections, 64 + 2 * settings.dbPoolSize);
    loop = std::make_unique<ConnectionLoop>(*routes, limits, [this](const std::string& line) { Log(line); });
    loop->SetMetrics(metrics.get());

    auto plain = ListeningSocket::Open(settings.host, settings.port);
    if (plain.fd < 0) {
        return plain.error;
    }
    // From here on the port the socket reports is the one used, in baseUrl as well.
    port = plain.port;
    // A null context marks a plain listener. Nothing is served before the loop starts at the end,
    // so the error returns in between cut off no request.
    loop->AddListener(plain.fd, nullptr);

    if (settings.enableTls) {
        // An empty dataDir means the current directory here, although no directory was created for
        // it above.
        auto certificate = TlsCertificate::LoadOrCreate(settings.dataDir.empty() ? "." : settings.dataDir);
        if (!certificate.certificate) {
            return "TLS certificate: " + certificate.error;
        }
        certificatePath = certificate.certificate->certificatePath;
        auto context = TlsContext::Create(certificate.certificate->certificatePath, certificate.certificate->keyPath);
        if (!context.context) {
            return "TLS server: " + context.error;
        }
        // The loop gets only the raw pointer from Get, so the member has to keep the context alive
        // for as long as the loop runs.
        tls = std::move(context.context);
        auto secure = ListeningSocket::Open(settings.host, settings.tlsPort);
        if (secure.fd < 0) {
            return secure.error;
        }
        tlsPort = secure.port;
        loop->AddListener(secure.fd, tls->Get());
    }

    if (!settings.config.publicBaseUrl.empty()) {
        baseUrl = settings.config.publicBaseUrl;
    } else {
        std::string host = settings.host;
        if (host == "0.0.0.0" || host.empty()) {
            host = "127.0.0.1";
        } else if (host == "::") {
            host = "[::1]";
        } else if (host.find(':') != std::string::npos) {
            host = "[" + host + "]";
        }
        baseUrl = "http://" + host + ":" + std::to_string(port);
    }

    if (metrics && settings.config.metricsPort) {
        // A server and a loop of its own, so a scrape does not wait for the main port's workers.
        // Configure is not called on it: these scrapes pass neither FinishReply nor LogRequest and
        // do not show up in the request counts.
        metricsRoutes = std::make_unique<RouteServer>();
        metricsRoutes->set_keep_alive_timeout(static_cast<time_t>(settings.limits.idleSeconds));
        metricsRoutes->Get("/metrics", [this](const Request& q, Response& r) { ServeMetrics(q, r); });
        auto listening = ListeningSocket::Open(settings.host, *settings.config.metricsPort);
        if (listening.fd < 0) {
            return "metrics port: " + listening.error;
        }
        metricsPort = listening.port;
        ConnectionLimits metricsLimits = settings.limits;
        metricsLimits.workers = 1;
        // A scraper or two: the file budget is the main port's.
        metricsLimits.maxConnections = 64;
        metricsLoop = std::make_unique<ConnectionLoop>(*metricsRoutes, metricsLimits, [this](const std::string& line) { Log(line); });
        metricsLoop->AddListener(listening.fd, nullptr);
        // Runs before the main loop does; if that one then fails to start, Stop ends this one.
        if (!metricsLoop->Start()) {
            return std::string("cannot start the metrics port");
        }
    }

    // Comes last because requests are served from here on, and they need the routes, the context
    // and baseUrl complete.
    if (!loop->Start()) {
        return std::string("cannot start the connection loop");
    }
    Log("college-server: database " + settings.dbPath + ", listening on " + baseUrl
        + (tls ? ", TLS port " + std::to_string(tlsPort) : std::string()) + ", at most "
        + std::to_string(limits.maxConnections) + " connections, " + std::to_string(limits.maxConnectionsPerAddress)
        + " per client");
    return std::nullopt;
}

void CourseServer::Stop()
{
    // Requests already taken are answered (a readiness check among them says 503); new connections are not.
    stopping = true;
    if (loop) {
        loop->Stop();
    }
    if (metricsLoop) {
        metricsLoop->Stop();
    }
    // Flushed after both loops have stopped, so the lines their last requests added are written
    // too.
    if (requestLog) {
        std::lock_guard lock(logMutex);
        requestLog->Flush();
    }
}

void CourseServer::BeginDraining()
{
    // Sets the flag the routes see and lets the main loop wind down. The metrics port is not told
    // and goes on until Stop, which still has to follow.
    stopping = true;
    if (loop) {
        loop->BeginDraining();
    }
}

void CourseServer::Configure(httplib::Server& server)
{
    // Connections, their time-outs and keep-alive belong to the connection loop.
    server.set_payload_max_length(settings.maxBodyBytes);
    server.set_keep_alive_timeout(static_cast<time_t>(settings.limits.idleSeconds));
    server.set_keep_alive_max_count(settings.limits.maxRequestsPerConnection);
    server.set_pre_routing_handler(
        [this](const Request& request, Response& response) { return RefuseUnreadableBody(request, response); });

    server.set_logger([this](const Request& request, const Response& response) { LogRequest(request, response); });
    server.set_exception_handler([this](const Request& request, Response& response, std::exception_ptr failure) {
        std::string what = "unknown failure";
        bool busy = false;
        // Throwing the failure again is the way to learn its type. SqlError is caught ahead of the
        // general case because its unavailable flag decides between 503 and 500. The message goes
        // to the log alone; the client gets the general text.
        try {
            std::rethrow_exception(failure);
        } catch (const SqlError& e) {
            what = e.what();
            busy = e.unavailable;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        Log("error in " + request.method + " " + LogSafe(request.path) + ": " + what);
        ErrorReply(response, busy ? 503 : 500, Routes::textServerError);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        // Replies of the routes already carry their JSON; fill in the rest.
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const int status = response.status;
        // The status stays as it was and only picks the text: 502 gets the server error, while 405
        // matches no test and gets the bad request text.
        const std::string& text = status == 404 ? textNotFound
            : status == 413                     ? textTooLarge
            : status >= 500                     ? Routes::textServerError
                                                : Routes::textBadRequest;
        ErrorReply(response, status, text);
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_post_routing_handler([this](const Request& request, Response& response) { FinishReply(request, response); });
    RegisterRoutes(server);
}

httplib::Server::HandlerResponse CourseServer::RefuseUnreadableBody(const Request& request, Response& response)
{
    // Taken first, so the measured time includes the checks below. Handled ends the request here
    // with the reply already filled in; Unhandled lets routing go on.
    requestStart = std::chrono::steady_clock::now();
    const auto given = RequestLog::AcceptedRequestId(request.get_header_value("X-Request-Id"));
    requestId = given ? *given : RequestLog::NewRequestId();
    // This header also tells FinishReply that the start time and the id belong to this request;
    // without it FinishReply would replace both.
    response.set_header("X-Request-Id", requestId);

    // The app never compresses what it sends, and inflating a body before its
    // size is known would let a few kilobytes fill the server's memory.
    if (ConnectionLoop::ClientOverLimit()) {
        Log("refused " + request.method + " " + LogSafe(request.path) + ": too many requests at once from this client");
        ErrorReply(response, 503, textBusy);
        return httplib::Server::HandlerResponse::Handled;
    }
    const bool encoded = request.has_header("Content-Encoding");
    const std::string length = request.get_header_value("Content-Length");
    const auto declared = ParseDecimalDigits(length);
    // A length that cannot be parsed counts as too large. With a maximum of 1000, "1000" goes on
    // and "1001" is refused. A request without the header passes here and is left to the payload
    // maximum set in Configure.
    const bool tooLarge = !length.empty() && (!declared || static_cast<uint64_t>(*declared) > settings.maxBodyBytes);
    if (!encoded && !tooLarge) {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    Log("refused " + request.method + " " + LogSafe(request.path) + ": "
        + (encoded ? "compressed body" : "body too large"));
    // A body both compressed and too large gets 415, since the encoding is looked at first.
    ErrorReply(response, encoded ? 415 : 413, encoded ? textUnsupportedEncoding : textTooLarge);
    // Bytes of the refused body may still arrive and would be read as the next request. The header
    // tells the client, and the call below tells the loop, that the connection ends.
    response.set_header("Connection", "close");
    ConnectionLoop::CloseAfterReply();
    return httplib::Server::HandlerResponse::Handled;
}

void CourseServer::RegisterRoutes(httplib::Server& server)
{
    Routes::RegisterSessions(server, *routeContext);
    Routes::RegisterProfile(server, *routeContext);
    Routes::RegisterCatalogue(server, *routeContext);
    Routes::RegisterPurchases(server, *routeContext);
    Routes::RegisterMedia(server, *routeContext, pictures);
    Routes::RegisterLessonMedia(server, *routeContext, lessonVideos);
    Routes::RegisterDemoServices(server, *routeContext, settings.config.demoRewards);
    Routes::RegisterRewardCallbacks(server, *routeContext);
    Routes::RegisterHealth(server, *routeContext);
    // With a metrics port configured, Start registers this path on the separate server and the
    // main port does not have it.
    if (metrics && !settings.config.metricsPort) {
        server.Get("/metrics", [this](const Request& q, Response& r) { ServeMetrics(q, r); });
    }
}

void CourseServer::ServeMetrics(const Request&, Response& response)
{
    // Operators' numbers stay off the port the public reaches over TLS unless asked.
    if (ConnectionLoop::ServingTls() && !settings.config.metricsOnTls) {
        // The same answer as for an unknown path, so the reply does not reveal that the numbers
        // exist.
        ErrorReply(response, 404, textNotFound);
        return;
    }
    // metrics cannot be null here, because both places that register this handler test it first.
    // The content type is that of the Prometheus text format.
    response.set_content(metrics->Scrape(), "text/plain; version=0.0.4; charset=utf-8");
}
