#include "server/CourseServer.h"

#include "server/DecimalId.h"
#include "server/net/ListeningSocket.h"
#include "server/net/ReplyCompression.h"
#include "server/net/TlsCertificate.h"
#include "server/routes/Routes.h"

#include <chrono>
#include <filesystem>
#include <iostream>

namespace {

using Routes::ErrorReply;
using Routes::LogSafe;

// Texts the app shows to the user as they come.
const std::string textNotFound = "الصفحة المطلوبة غير موجودة";
const std::string textTooLarge = "حجم الطلب كبير جدا";
const std::string textUnsupportedEncoding = "ترميز الطلب غير مدعوم";

} // namespace

CourseServer::CourseServer(Settings settings)
    : settings(std::move(settings))
{
}

CourseServer::~CourseServer()
{
    Stop();
}

void CourseServer::Log(const std::string& line) const
{
    // One line at a time, whole, whichever thread logs.
    std::lock_guard lock(logMutex);
    if (settings.log) {
        settings.log(line);
    } else {
        std::cerr << line << '\n' << std::flush;
    }
}

int64_t CourseServer::Now() const
{
    if (settings.clock) {
        return settings.clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> CourseServer::Start()
{
    std::error_code error;
    if (!settings.dataDir.empty()) {
        std::filesystem::create_directories(settings.dataDir, error);
        if (error) {
            return "cannot create data directory " + settings.dataDir + ": " + error.message();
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
    verifier = std::make_unique<IdentityVerifier>(settings.config.providerSecret);
    routeContext = std::make_unique<RouteContext>(RouteContext {*store, *database, *verifier, settings.config, baseUrl,
        stopping, [this](const std::string& line) { Log(line); }, [this] { return Now(); }});

    lessonVideos.Load(settings.lessonVideoDir);
    if (!settings.lessonVideoDir.empty() && lessonVideos.Count() == 0) {
        Log("no lesson videos in " + settings.lessonVideoDir);
    }
    routes = std::make_unique<RouteServer>();
    Configure(*routes);
    ConnectionLimits limits = settings.limits;
    limits.maxBodyBytes = settings.maxBodyBytes;
    loop = std::make_unique<ConnectionLoop>(*routes, limits, [this](const std::string& line) { Log(line); });

    auto plain = ListeningSocket::Open(settings.host, settings.port);
    if (plain.fd < 0) {
        return plain.error;
    }
    port = plain.port;
    loop->AddListener(plain.fd, nullptr);

    if (settings.enableTls) {
        auto certificate = TlsCertificate::LoadOrCreate(settings.dataDir.empty() ? "." : settings.dataDir);
        if (!certificate.certificate) {
            return "TLS certificate: " + certificate.error;
        }
        certificatePath = certificate.certificate->certificatePath;
        auto context = TlsContext::Create(certificate.certificate->certificatePath, certificate.certificate->keyPath);
        if (!context.context) {
            return "TLS server: " + context.error;
        }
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

    if (!loop->Start()) {
        return std::string("cannot start the connection loop");
    }
    Log("college-server: database " + settings.dbPath + ", listening on " + baseUrl
        + (tls ? ", TLS port " + std::to_string(tlsPort) : std::string()));
    return std::nullopt;
}

void CourseServer::Stop()
{
    // Requests already taken are answered (a readiness check among them says 503); new connections are not.
    stopping = true;
    if (loop) {
        loop->Stop();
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

    server.set_logger([this](const Request& request, const Response& response) {
        // The path only: queries and headers may hold tokens.
        Log(request.method + " " + LogSafe(request.path) + " " + std::to_string(response.status));
    });
    server.set_exception_handler([this](const Request& request, Response& response, std::exception_ptr failure) {
        std::string what = "unknown failure";
        bool busy = false;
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
        const std::string& text = status == 404 ? textNotFound
            : status == 413                     ? textTooLarge
            : status >= 500                     ? Routes::textServerError
                                                : Routes::textBadRequest;
        ErrorReply(response, status, text);
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_post_routing_handler([](const Request& request, Response& response) { CompressReply(request, response); });
    RegisterRoutes(server);
}

httplib::Server::HandlerResponse CourseServer::RefuseUnreadableBody(const Request& request, Response& response)
{
    // The app never compresses what it sends, and inflating a body before its
    // size is known would let a few kilobytes fill the server's memory.
    const bool encoded = request.has_header("Content-Encoding");
    const std::string length = request.get_header_value("Content-Length");
    const auto declared = ParseDecimalDigits(length);
    const bool tooLarge = !length.empty() && (!declared || static_cast<uint64_t>(*declared) > settings.maxBodyBytes);
    if (!encoded && !tooLarge) {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    Log("refused " + request.method + " " + LogSafe(request.path) + ": "
        + (encoded ? "compressed body" : "body too large"));
    ErrorReply(response, encoded ? 415 : 413, encoded ? textUnsupportedEncoding : textTooLarge);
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
    Routes::RegisterDemoServices(server, *routeContext);
    Routes::RegisterHealth(server, *routeContext);
}
