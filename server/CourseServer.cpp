/*
 * Serves a course catalogue, sign-in, purchases paid in points and generated pictures over HTTP
 * and, if enabled, TLS. Start opens the database, builds the store on it, registers the routes,
 * opens the listeners and starts the connection loop last, because handlers read what the earlier
 * steps set. A request passes the body check, then its route, which typically checks the session,
 * parses the id in the path, asks the store and turns the result into JSON. The picture cache and
 * the log are shared between threads and have a mutex each. Stop raises a flag that the readiness
 * check reports, then stops the loop.
 */
#include "server/CourseServer.h"

#include "server/ReplyCompression.h"

#include "server/DecimalId.h"
#include "server/ListeningSocket.h"

#include "app/account/EncDec.h"
#include "server/Crypto.h"
#include "server/PictureMaker.h"
#include "server/SeedData.h"
#include "server/TlsCertificate.h"

#include <chrono>
#include <filesystem>
#include <iostream>

namespace {

using json = nlohmann::json;

// Texts the app shows to the user as they come.
const std::string textSignInFirst = "يجب تسجيل الدخول اولا";
const std::string textNotFound = "الصفحة المطلوبة غير موجودة";
const std::string textBadId = "رقم غير صالح";
const std::string textBadRequest = "طلب غير صالح";
const std::string textTooLarge = "حجم الطلب كبير جدا";
const std::string textUnsupportedEncoding = "ترميز الطلب غير مدعوم";
const std::string textServerError = "حدث خطأ في الخادم حاول مرة اخرى";
// Sent for a failed login whatever the cause; the cause itself goes to the log.
const std::string textLoginRefused = "تعذر التحقق من حسابك حاول مرة اخرى";
const std::string textNoPoints = "رصيد النقاط غير كاف";
const std::string textLessonOwned = "لقد اشتريت هذا الدرس من قبل";
const std::string textPreviousLesson = "يجب عليك شراء الدرس السابق اولا";
const std::string textUnknownLesson = "الدرس غير موجود";
const std::string textUnknownCourse = "الدورة غير موجودة";
const std::string textUnknownTopic = "القسم غير موجود";
const std::string textExamOwned = "لقد اشتريت امتحان هذه الدورة من قبل";
const std::string textCertificateOwned = "لقد اشتريت شهادة هذه الدورة من قبل";
const std::string textBothOwned = "لقد اشتريت الامتحان او الشهادة من قبل";
// Sent for a name or email that is too long as well as for a missing one.
const std::string textCertificateDetails = "يجب كتابة الاسم والإيميل للشهادة";
const std::string textBadNumber = "رقم الهاتف غير صالح";
const std::string textMissingDeviceToken = "رمز الجهاز مفقود";
const std::string textForbidden = "غير مسموح";
const std::string textUnknownUser = "المستخدم غير موجود";
const std::string textBalanceFull = "لا يمكن إضافة هذه النقاط إلى رصيدك";

std::string Dump(const json& value)
{
    // Stored texts came from outside; a bad byte must not break the reply.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The body set here is not empty, which is how the error handler knows to leave the reply alone.
void Reply(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    response.set_content(Dump(body), "application/json; charset=utf-8");
}

// A list reply: {"data": [record, ...]}.
template <typename Records, typename ToJson>
void ReplyList(httplib::Response& response, const Records& records, ToJson toJson)
{
    // Made an array explicitly: a default json value is null, so an empty list would otherwise go
    // out as null instead of [].
    json data = json::array();
    for (const auto& record : records) {
        data.push_back(toJson(record));
    }
    Reply(response, 200, json {{"data", data}});
}

// A reward's transaction id: 1 to 64 letters, digits, '-', '_' or '.'.
bool PlainTransactionId(const std::string& tid)
{
    // An empty text has to be refused here, because the loop below would let it through without
    // looking at a character.
    if (tid.empty() || tid.size() > 64) {
        return false;
    }
    for (char c : tid) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// The status inside the body is 0 for a failure and is separate from the HTTP status.
void ErrorReply(httplib::Response& response, int status, const std::string& message)
{
    Reply(response, status, json {{"message", message}, {"status", 0}});
}

// Looks in the ordinary parameters first and in multipart parts second, so a parameter wins when
// both carry the name. A field that is present but empty gives an empty string, not nullopt;
// callers that treat the two alike must check for it themselves.
std::optional<std::string> FormField(const httplib::Request& request, const std::string& name)
{
    if (request.has_param(name)) {
        return request.get_param_value(name);
    }
    if (request.has_file(name)) {
        return request.get_file_value(name).content;
    }
    return std::nullopt;
}

// Also reads the points of a reward, so a range such as 1 to 100000 is for the caller to check.
std::optional<int64_t> ParseId(const std::string& text)
{
    return ParseDecimalDigits(text);
}

// Accepts lower-case digits only, and an empty text passes, so the caller checks the length as
// well.
bool IsHex(const std::string& text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// A two-letter country code, upper-cased; nullopt for anything else.
std::optional<std::string> CountryCode(const std::optional<std::string>& text)
{
    if (!text || text->size() != 2) {
        return std::nullopt;
    }
    std::string code = *text;
    for (char& c : code) {
        // Plain ASCII arithmetic does not depend on the locale: "eg" becomes "EG", while a digit
        // or a byte of a non-ASCII letter falls into the refusing branch.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c < 'A' || c > 'Z') {
            return std::nullopt;
        }
    }
    return code;
}

// Arabic-Indic (U+0660..U+0669) and Eastern Arabic-Indic (U+06F0..U+06F9) digits, as an
// Arabic keyboard types them, replaced by their ASCII digits; everything else kept.
std::string WithAsciiDigits(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // At the last byte this is 0, which lies outside both digit ranges, so a lone lead byte is
        // copied as it is and nothing is read past the end.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // These digits are two bytes long in UTF-8. U+0663 is D9 A3, and A3 - A0 = 3 gives '3'.
        // The extra ++i steps over the second byte, which would otherwise be copied too.
        if (lead == 0xD9 && next >= 0xA0 && next <= 0xA9) {
            out.push_back(static_cast<char>('0' + (next - 0xA0)));
            ++i;
        } else if (lead == 0xDB && next >= 0xB0 && next <= 0xB9) {
            // The same for the second block: U+06F5 is DB B5, and B5 - B0 = 5 gives '5'.
            out.push_back(static_cast<char>('0' + (next - 0xB0)));
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A phone number: an optional "+", then 6 to 15 digits (ASCII or Arabic-Indic), with
// spaces or hyphens allowed between digits. Stored in ASCII without the separators.
std::optional<std::string> PhoneNumber(const std::string& typed)
{
    // Converted first, since the loop below recognises and counts ASCII digits.
    const std::string text = WithAsciiDigits(typed);
    std::string number;
    size_t digits = 0;
    bool lastWasDigit = false;
    // "+20 100-1234" gives "+201001234" with 9 digits counted. The continue after a digit skips
    // the reset at the bottom, so lastWasDigit is true just for the character right after a digit.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && i == 0) {
            number.push_back(c);
        } else if (c >= '0' && c <= '9') {
            number.push_back(c);
            ++digits;
            lastWasDigit = true;
            // A separator needs a digit before it and something after it. "12--34" fails at the
            // second hyphen, "+ 20" at the space, and "123456 " at the trailing space.
            continue;
        } else if ((c == ' ' || c == '-') && lastWasDigit && i + 1 < text.size()) {
            // separator
        } else {
            return std::nullopt;
        }
        lastWasDigit = false;
    }
    // The plus sign is not counted, so "+123456" has 6 digits and passes.
    if (digits < 6 || digits > 15) {
        return std::nullopt;
    }
    return number;
}

// Paths go into log lines; keep them short and printable.
std::string LogSafe(const std::string& text)
{
    std::string out;
    // Control characters become '?', so a line break inside a path cannot start a log line of its
    // own. The limit counts bytes: a path of 250 bytes is logged as its first 200 followed by
    // "...".
    for (char c : text.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return text.size() > 200 ? out + "..." : out;
}

} // namespace

CourseServer::CourseServer(Settings settings)
    : settings(std::move(settings))
{
}

CourseServer::~CourseServer()
{
    // The handlers capture this object, so the loop is stopped before the members they use are
    // destroyed.
    Stop();
}

void CourseServer::Log(const std::string& line) const
{
    // One line at a time, whole, whichever thread logs.
    std::lock_guard lock(logMutex);
    // The callback runs under the lock, so a slow one holds up the other threads that want to log.
    if (settings.log) {
        settings.log(line);
    } else {
        std::cerr << line << '\n' << std::flush;
    }
}

// Seconds since the epoch. Login checks, sessions, purchases and rewards all take their time from
// here, so a clock in the settings shifts them together.
int64_t CourseServer::Now() const
{
    if (settings.clock) {
        return settings.clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Returns nullopt on success and a description of the failure otherwise. A failed start returns at
// once and leaves what was already built in the members.
std::optional<std::string> CourseServer::Start()
{
    std::error_code error;
    if (!settings.dataDir.empty()) {
        // A directory that already exists is not an error, and the error_code overload reports
        // failure here instead of throwing.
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
    // The optional reads the other way round from usual: a value means that opening failed, and
    // holds the reason.
    if (auto failure = database->Open(settings.seed)) {
        return "database " + settings.dbPath + ": " + *failure;
    }
    // Built on the opened database, and given its hook and session policy before a request can
    // reach it.
    store = std::make_unique<CourseStore>(*database);
    store->SetPurchaseHook(settings.purchaseHook);
    store->SetSessionPolicy({settings.config.sessionLifetimeSeconds, settings.config.maxSessionsPerUser});
    verifier = std::make_unique<IdentityVerifier>(settings.config.providerSecret);

    routes = std::make_unique<RouteServer>();
    // The routes are complete before the loop starts, so no request meets a half-filled table.
    Configure(*routes);
    ConnectionLimits limits = settings.limits;
    // Overrides whatever the limits carried, so the loop, the library's payload limit and the
    // Content-Length check work with the same figure.
    limits.maxBodyBytes = settings.maxBodyBytes;
    loop = std::make_unique<ConnectionLoop>(*routes, limits, [this](const std::string& line) { Log(line); });

    auto plain = ListeningSocket::Open(settings.host, settings.port);
    if (plain.fd < 0) {
        return plain.error;
    }
    // The port reported by the opened socket, not the configured one, goes into the base URL and
    // the start-up line.
    port = plain.port;
    // A null context marks the plain listener; the TLS listener further down passes its context in
    // the same place.
    loop->AddListener(plain.fd, nullptr);

    if (settings.enableTls) {
        // Without a data directory the certificate is looked for, or created, in the working
        // directory.
        auto certificate = TlsCertificate::LoadOrCreate(settings.dataDir.empty() ? "." : settings.dataDir);
        if (!certificate.certificate) {
            return "TLS certificate: " + certificate.error;
        }
        certificatePath = certificate.certificate->certificatePath;
        auto context = TlsContext::Create(certificate.certificate->certificatePath, certificate.certificate->keyPath);
        if (!context.context) {
            return "TLS server: " + context.error;
        }
        // Kept in a member because the loop is handed just what Get returns, and that has to stay
        // valid while connections use it.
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
        // The wildcard addresses mean "listen everywhere" and are no use in a link, so the
        // loopback address of the same family takes their place. Other IPv6 addresses get
        // brackets, or their colons would run into the one before the port. The derived URL is
        // plain http with the plain port even when TLS is on; publicBaseUrl is the way to hand out
        // something else.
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

    // Comes last because handlers read baseUrl without a lock; it must have its final value before
    // the first request is served.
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
    // There is no loop if Start was not called or failed before building one, and the destructor
    // still comes through here.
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
    // Runs before a route is chosen: Unhandled lets the request go on, Handled ends it with the
    // reply already written.
    server.set_pre_routing_handler(
        [this](const Request& request, Response& response) { return RefuseUnreadableBody(request, response); });

    server.set_logger([this](const Request& request, const Response& response) {
        // The path only: queries and headers may hold tokens.
        Log(request.method + " " + LogSafe(request.path) + " " + std::to_string(response.status));
    });
    server.set_exception_handler([this](const Request& request, Response& response, std::exception_ptr failure) {
        std::string what = "unknown failure";
        bool busy = false;
        // Rethrown so that it can be told apart by type. A SqlError also says whether the database
        // was unavailable, which makes the reply 503 instead of 500. The detail goes to the log,
        // and the caller gets a general text.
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
        ErrorReply(response, busy ? 503 : 500, textServerError);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        // Replies of the routes already carry their JSON; fill in the rest.
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const int status = response.status;
        // A path without a route arrives here as 404 with an empty body and gets textNotFound. An
        // empty 503 gets textServerError, and an empty 400 or 405 falls through to textBadRequest.
        const std::string& text = status == 404 ? textNotFound
            : status == 413                     ? textTooLarge
            : status >= 500                     ? textServerError
                                                : textBadRequest;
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
    // A length that cannot be parsed counts as too large. With a limit of 1000, a declared 1000
    // passes and 1001 is refused. Without the header there is nothing to judge here, and the
    // payload limit set in Configure applies instead.
    const bool tooLarge = !length.empty() && (!declared || static_cast<uint64_t>(*declared) > settings.maxBodyBytes);
    if (!encoded && !tooLarge) {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    Log("refused " + request.method + " " + LogSafe(request.path) + ": "
        + (encoded ? "compressed body" : "body too large"));
    // A body that is both encoded and too large is answered as encoded, with 415.
    ErrorReply(response, encoded ? 415 : 413, encoded ? textUnsupportedEncoding : textTooLarge);
    // The refused body may still be on its way, and its bytes would be taken for the next request
    // on this connection. The header tells the client that the connection ends, and the call below
    // tells the loop.
    response.set_header("Connection", "close");
    ConnectionLoop::CloseAfterReply();
    return httplib::Server::HandlerResponse::Handled;
}

void CourseServer::RegisterRoutes(httplib::Server& server)
{
    // Matches an empty or non-numeric segment too, so a bad id reaches PathId and gets a 400 that
    // names the problem, instead of the 404 for an unknown path.
    const std::string id = "([^/]*)";
    // The two login routes differ just in the provider name and in the form field that holds the
    // token.
    server.Post("/api/auth/fblogin", [this](const Request& q, Response& r) { Login(q, r, "facebook", "fbtoken"); });
    server.Post("/api/auth/glogin", [this](const Request& q, Response& r) { Login(q, r, "google", "gtoken"); });
    server.Post("/api/auth/updateDeviceToken", [this](const Request& q, Response& r) { UpdateDeviceToken(q, r); });
    server.Get("/api/profile", [this](const Request& q, Response& r) { Profile(q, r); });
    server.Post("/api/profile/change", [this](const Request& q, Response& r) { ChangeProfile(q, r); });
    // The captured name picks the list in CourseList, so a name added here needs a case there too.
    server.Get("/api/college/(featured_courses|top_selling_courses|new_courses)",
        [this](const Request& q, Response& r) { CourseList(q, r); });
    server.Get("/api/college/topics", [this](const Request& q, Response& r) { Topics(q, r); });
    server.Get("/api/college/topic_courses/" + id, [this](const Request& q, Response& r) { TopicCourses(q, r); });
    server.Get("/api/college/user_courses", [this](const Request& q, Response& r) { UserCourses(q, r); });
    server.Get("/api/college/show_course/" + id, [this](const Request& q, Response& r) { ShowCourse(q, r); });
    server.Get("/api/college/course_lessons/" + id, [this](const Request& q, Response& r) { CourseLessons(q, r); });
    server.Get("/api/college/user_course_lessons/" + id,
        [this](const Request& q, Response& r) { UserCourseLessons(q, r); });
    // The three purchase routes share one handler. The certificate route is the one whose form
    // fields, name and email, are read.
    server.Get("/api/college/purchase_exam/" + id,
        [this](const Request& q, Response& r) { PurchaseCourseItem(q, r, CourseStore::CourseItem::exam); });
    server.Post("/api/college/purchase_certificate/" + id,
        [this](const Request& q, Response& r) { PurchaseCourseItem(q, r, CourseStore::CourseItem::certificate); });
    server.Get("/api/college/purchase_exam_and_certificate/" + id,
        [this](const Request& q, Response& r) { PurchaseCourseItem(q, r, CourseStore::CourseItem::both); });
    server.Get("/api/college/purchase_lesson/" + id, [this](const Request& q, Response& r) { PurchaseLesson(q, r); });
    server.Get("/api/college/sharttext", [this](const Request& q, Response& r) { ShareText(q, r); });
    server.Get("/media/course/([^/]*)", [this](const Request& q, Response& r) { CoursePicture(q, r); });
    server.Get("/media/avatar/([^/]*)", [this](const Request& q, Response& r) { AvatarPicture(q, r); });
    server.Post("/demo/reward", [this](const Request& q, Response& r) { Reward(q, r); });
    server.Get("/json/", [this](const Request& q, Response& r) { Geolocation(q, r); });
    server.Get("/healthz", [this](const Request& q, Response& r) { Health(q, r); });
    server.Get("/readyz", [this](const Request& q, Response& r) { Readiness(q, r); });
}

// On nullopt the 401 has already been written, so the caller must return without touching the
// response. A missing token and an unknown session look the same to the client and differ in the
// log.
std::optional<int64_t> CourseServer::Authenticate(const Request& request, Response& response)
{
    const std::string header = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // A starts-with test: searching backwards from position 0 can match at the very beginning and
    // nowhere else. The comparison is case-sensitive.
    if (header.rfind(prefix, 0) != 0) {
        Log("refused " + LogSafe(request.path) + ": no bearer token");
        ErrorReply(response, 401, textSignInFirst);
        return std::nullopt;
    }
    const std::string token = header.substr(prefix.size());
    std::optional<int64_t> userId;
    // The shape is checked first, so a malformed token costs no lookup. IsHex takes lower case,
    // which means a token in upper case is refused as an unknown session.
    if (token.size() == 64 && IsHex(token)) {
        userId = store->UserForSession(token, Now());
    }
    if (!userId) {
        Log("refused " + LogSafe(request.path) + ": unknown session");
        ErrorReply(response, 401, textSignInFirst);
        return std::nullopt;
    }
    return userId;
}

// Needs a route with a capture group: matches[0] is the whole path and matches[1] the id. As with
// Authenticate, nullopt means the error reply is already written.
std::optional<int64_t> CourseServer::PathId(const Request& request, Response& response)
{
    auto id = request.matches.size() > 1 ? ParseId(request.matches[1].str()) : std::nullopt;
    if (!id) {
        ErrorReply(response, 400, textBadId);
    }
    return id;
}

// The image is an absolute link built on baseUrl, and its extension decides which format
// CoursePicture encodes. The keys are what clients parse, so they must keep their spelling,
// "exam_certificat_price" included.
nlohmann::json CourseServer::CourseJson(const CourseStore::Course& course) const
{
    return json {
        {"id", course.id},
        {"topic_id", course.topicId},
        {"name", course.name},
        {"image", baseUrl + "/media/course/" + std::to_string(course.id) + "." + course.pictureExtension},
        {"description", course.description},
        {"exam_price", course.examPrice},
        {"certificate_price", course.certificatePrice},
        {"exam_certificat_price", course.examCertificatePrice},
    };
}

// Shared by the open lesson list and the one for signed-in users, so a field added here shows up
// in both.
nlohmann::json CourseServer::LessonJson(const CourseStore::Lesson& lesson) const
{
    return json {
        {"id", lesson.id},
        {"course_id", lesson.courseId},
        {"title", lesson.title},
        {"description", lesson.description},
        {"video_url", lesson.videoUrl},
        {"price", lesson.price},
        {"sort_order", lesson.order},
    };
}

void CourseServer::Login(const Request& request, Response& response, const std::string& provider,
    const std::string& tokenField)
{
    auto refuse = [&](const std::string& reason) {
        Log("login refused (" + provider + "): " + reason);
        // The data field is an empty string because a successful login sends a string there too,
        // which keeps the shape of the reply the same.
        Reply(response, 401, json {{"data", ""}, {"message", textLoginRefused}, {"status", 0}});
    };
    auto token = FormField(request, tokenField);
    if (!token) {
        refuse("no " + tokenField + " field");
        return;
    }
    // Nothing is written to the store until the provider's token has been verified. Missing claims
    // mean refusal, with the reason beside them.
    auto verified = verifier->Verify(*token, provider, Now());
    if (!verified.claims) {
        refuse(verified.reason);
        return;
    }
    CourseStore::LoginDetails details;
    details.provider = provider;
    details.sub = verified.claims->sub;
    details.name = verified.claims->name;
    details.email = verified.claims->email;
    // A bad country code is dropped and the login goes on, whereas ChangeProfile refuses the whole
    // request for it.
    details.country = CountryCode(FormField(request, "cc"));
    details.referrer = FormField(request, "ref");
    // An empty or oversized device token is likewise left out here, although UpdateDeviceToken
    // answers 422 for the same value.
    if (auto device = FormField(request, "did"); device && !device->empty() && device->size() <= 4096) {
        details.deviceToken = device;
    }
    const std::string sessionToken = store->SignIn(details, Now());
    // The session token travels as an encrypted text: {"result": {"token": ...}} is serialised
    // first, then encrypted with the payload key, and the outcome becomes the data string of the
    // reply.
    const std::string payload = Dump(json {{"result", {{"token", sessionToken}}}});
    Reply(response, 200,
        json {{"data", EncDec::Encrypt(payload, settings.config.loginPayloadKey)}, {"message", "Success"}, {"status", 1}});
}

void CourseServer::UpdateDeviceToken(const Request& request, Response& response)
{
    auto userId = Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto device = FormField(request, "did");
    // The same limit of 4096 bytes as at login, but here the token is the point of the request, so
    // a bad one is an error.
    if (!device || device->empty() || device->size() > 4096) {
        Log("device token refused: missing or oversized did");
        ErrorReply(response, 422, textMissingDeviceToken);
        return;
    }
    store->UpdateDeviceToken(*userId, *device);
    Reply(response, 200, json {{"message", "Success"}});
}

void CourseServer::Profile(const Request& request, Response& response)
{
    auto userId = Authenticate(request, response);
    if (!userId) {
        return;
    }
    // The session yields just an id; the user record is a separate lookup that can come back
    // empty.
    auto user = store->FindUser(*userId);
    if (!user) {
        ErrorReply(response, 404, textUnknownUser);
        return;
    }
    // An unset field goes out as JSON null, so the client can tell it from an empty text.
    auto optionalText = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
    Reply(response, 200,
        json {
            {"uid", user->id},
            {"name", optionalText(user->name)},
            {"email", optionalText(user->email)},
            {"mobile", optionalText(user->mobile)},
            {"avatar", baseUrl + "/media/avatar/" + std::to_string(user->id) + ".png"},
            {"points", user->points},
        });
}

void CourseServer::ChangeProfile(const Request& request, Response& response)
{
    auto userId = Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto mobile = FormField(request, "m");
    auto number = mobile ? PhoneNumber(*mobile) : std::nullopt;
    auto countryField = FormField(request, "cc");
    // An empty country is no country: the form sends the field even when nothing is picked.
    if (countryField && countryField->empty()) {
        // Without this reset the empty text would count as a given but invalid country, and the
        // whole change would be refused.
        countryField.reset();
    }
    auto country = CountryCode(countryField);
    // The number is required and the country optional, but a country that is given must be valid.
    // "0100 123456" without a country is stored as "0100123456"; with the country "E1" the request
    // gets 422 and neither value is saved.
    if (!number || (countryField && !country)) {
        Log("profile change refused: invalid number or country");
        Reply(response, 422, json {{"status", 0}, {"message", textBadNumber}});
        return;
    }
    store->UpdateMobile(*userId, *number, country);
    Reply(response, 200, json {{"status", 1}, {"message", "Success"}});
}

void CourseServer::CourseList(const Request& request, Response& response)
{
    const std::string name = request.matches[1].str();
    // The route lets three names through, so the last branch stands for new_courses.
    const auto list = name == "featured_courses"   ? CourseStore::CourseList::featured
        : name == "top_selling_courses"            ? CourseStore::CourseList::topSelling
                                                   : CourseStore::CourseList::recent;
    ReplyList(response, store->ListCourses(list), [this](const auto& record) { return CourseJson(record); });
}

void CourseServer::Topics(const Request&, Response& response)
{
    json data = json::array();
    for (const auto& topic : store->Topics()) {
        data.push_back(json {{"id", topic.id}, {"name", topic.name}});
    }
    Reply(response, 200, json {{"data", data}});
}

void CourseServer::TopicCourses(const Request& request, Response& response)
{
    auto topicId = PathId(request, response);
    if (!topicId) {
        return;
    }
    // Looked up first so that an unknown topic gives 404; the list alone could not tell it from a
    // topic without courses. The lesson lists check their course for the same reason.
    if (!store->FindTopic(*topicId)) {
        ErrorReply(response, 404, textUnknownTopic);
        return;
    }
    ReplyList(response, store->TopicCourses(*topicId), [this](const auto& record) { return CourseJson(record); });
}

void CourseServer::UserCourses(const Request& request, Response& response)
{
    auto userId = Authenticate(request, response);
    if (!userId) {
        return;
    }
    ReplyList(response, store->UserCourses(*userId), [this](const auto& record) { return CourseJson(record); });
}

void CourseServer::ShowCourse(const Request& request, Response& response)
{
    auto courseId = PathId(request, response);
    if (!courseId) {
        return;
    }
    auto course = store->FindCourse(*courseId);
    if (!course) {
        ErrorReply(response, 404, textUnknownCourse);
        return;
    }
    Reply(response, 200, json {{"data", CourseJson(*course)}});
}

void CourseServer::CourseLessons(const Request& request, Response& response)
{
    auto courseId = PathId(request, response);
    if (!courseId) {
        return;
    }
    if (!store->FindCourse(*courseId)) {
        ErrorReply(response, 404, textUnknownCourse);
        return;
    }
    ReplyList(response, store->CourseLessons(*courseId), [this](const auto& record) { return LessonJson(record); });
}

void CourseServer::UserCourseLessons(const Request& request, Response& response)
{
    auto userId = Authenticate(request, response);
    if (!userId) {
        return;
    }
    // Parsed after the session check, so a caller who is not signed in gets 401 even when the id
    // is bad as well.
    auto courseId = PathId(request, response);
    if (!courseId) {
        return;
    }
    if (!store->FindCourse(*courseId)) {
        ErrorReply(response, 404, textUnknownCourse);
        return;
    }
    ReplyList(response, store->UserCourseLessons(*userId, *courseId), [this](const auto& record) { return LessonJson(record); });
}

// Turns the store's verdict into a reply and logs refusals. The caller supplies the two texts that
// depend on what was being bought; the other texts are the same for lessons and course items.
void CourseServer::PurchaseReply(Response& response, CourseStore::PurchaseOutcome outcome, const std::string& what,
    const std::string& alreadyOwnedText, const std::string& unknownText)
{
    using Outcome = CourseStore::PurchaseOutcome;
    switch (outcome) {
    case Outcome::success:
        Reply(response, 200, json {{"message", "Success"}});
        return;
    case Outcome::unknownItem:
        ErrorReply(response, 404, unknownText);
        break;
    case Outcome::alreadyOwned:
        ErrorReply(response, 409, alreadyOwnedText);
        break;
    case Outcome::previousNotOwned:
        ErrorReply(response, 409, textPreviousLesson);
        break;
    case Outcome::insufficientPoints:
        ErrorReply(response, 402, textNoPoints);
        break;
    }
    // Indexed by the numeric value of the outcome, so the order must follow the declaration of the
    // enum. The first entry belongs to success, which has already returned. A new outcome needs an
    // entry here and a case above.
    static const char* reasons[] = {"", "unknown item", "already owned", "previous lesson not owned", "not enough points"};
    Log("purchase refused (" + what + "): " + reasons[static_cast<int>(outcome)]);
}

void CourseServer::PurchaseLesson(const Request& request, Response& response)
{
    auto userId = Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto lessonId = PathId(request, response);
    if (!lessonId) {
        return;
    }
    // Whether the lesson exists, is owned already, comes too early or costs too much is the
    // store's decision; this handler just passes on the outcome.
    PurchaseReply(response, store->PurchaseLesson(*userId, *lessonId, Now()), "lesson " + std::to_string(*lessonId),
        textLessonOwned, textUnknownLesson);
}

void CourseServer::PurchaseCourseItem(const Request& request, Response& response, CourseStore::CourseItem item)
{
    auto userId = Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto courseId = PathId(request, response);
    if (!courseId) {
        return;
    }
    std::string name;
    std::string email;
    // For the other two items the form is not read, and the store receives an empty name and
    // email.
    if (item == CourseStore::CourseItem::certificate) {
        name = FormField(request, "name").value_or("");
        email = FormField(request, "email").value_or("");
        // The sizes are in bytes: 100 Arabic letters at two bytes each just fit, and 101 make 202
        // and are refused.
        if (name.empty() || email.empty() || name.size() > 200 || email.size() > 200) {
            Log("purchase refused (certificate): missing name or email");
            ErrorReply(response, 422, textCertificateDetails);
            return;
        }
    }
    const std::string& owned = item == CourseStore::CourseItem::exam ? textExamOwned
        : item == CourseStore::CourseItem::certificate                ? textCertificateOwned
                                                                      : textBothOwned;
    // Goes into the log line; the trailing space separates it from the id, as in "exam 7".
    const char* what = item == CourseStore::CourseItem::exam ? "exam "
        : item == CourseStore::CourseItem::certificate        ? "certificate "
                                                              : "exam and certificate ";
    PurchaseReply(response, store->PurchaseCourseItem(*userId, *courseId, item, name, email, Now()),
        what + std::to_string(*courseId), owned, textUnknownCourse);
}

void CourseServer::ShareText(const Request&, Response& response)
{
    const std::string& configured = settings.config.shareText;
    // A configured text wins, and the seed text is the fallback.
    Reply(response, 200, json {{"message", configured.empty() ? SeedData::ShareText() : configured}});
}

// Serves from the cache or makes the picture and stores it. The key must name both the picture and
// its format, because a hit is sent with the caller's content type and no further check.
void CourseServer::ServePicture(Response& response, const std::string& cacheKey,
    const std::function<std::optional<std::string>()>& make, const char* contentType)
{
    // Shared ownership lets the bytes be sent after the lock is released.
    std::shared_ptr<const std::string> bytes;
    {
        std::lock_guard lock(pictureMutex);
        if (auto it = pictureCache.find(cacheKey); it != pictureCache.end()) {
            bytes = it->second;
        }
    }
    if (!bytes) {
        // Drawn without holding the lock, so a slow picture does not block requests for others.
        // Two threads may therefore make the same picture at once; emplace keeps the first, and
        // the second still sends its own copy. A failure is not cached, so the next request tries
        // again.
        auto made = make();
        if (!made) {
            ErrorReply(response, 500, textServerError);
            return;
        }
        bytes = std::make_shared<const std::string>(std::move(*made));
        std::lock_guard lock(pictureMutex);
        pictureCache.emplace(cacheKey, bytes);
    }
    response.status = 200;
    // 86400 seconds is one day, during which browsers and shared caches may reuse the picture
    // without asking.
    response.set_header("Cache-Control", "public, max-age=86400");
    response.set_content(*bytes, contentType);
}

size_t CourseServer::CachedPictures()
{
    // Reading the size needs the lock too, as another thread may be inserting.
    std::lock_guard lock(pictureMutex);
    return pictureCache.size();
}

void CourseServer::CoursePicture(const Request& request, Response& response)
{
    const std::string file = request.matches[1].str();
    // Split at the last dot: "7.png" gives the id text "7" and the extension "png". A name without
    // a dot has an empty extension and ends in the 400 below, as does "7.PNG", because the
    // comparison is case-sensitive.
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    auto courseId = ParseId(file.substr(0, dot == std::string::npos ? file.size() : dot));
    if (!courseId || (extension != "png" && extension != "jpg")) {
        ErrorReply(response, 400, textBadId);
        return;
    }
    // Checked before drawing, which also bounds the cache: a course takes at most two entries, one
    // per format, and made-up ids take none.
    if (!store->FindCourse(*courseId)) {
        ErrorReply(response, 404, textUnknownCourse);
        return;
    }
    const int64_t id = *courseId;
    // Keyed by the id read from the name: "7.png" and "007.png" are one picture.
    const std::string key = "course-" + std::to_string(id) + "." + extension;
    // The requested extension picks the encoding; the course's own pictureExtension is not
    // consulted.
    if (extension == "png") {
        ServePicture(response, key, [id] { return PictureMaker::EncodePng(PictureMaker::CoursePicture(id)); },
            "image/png");
    } else {
        ServePicture(response, key, [id] { return PictureMaker::EncodeJpeg(PictureMaker::CoursePicture(id)); },
            "image/jpeg");
    }
}

void CourseServer::AvatarPicture(const Request& request, Response& response)
{
    const std::string file = request.matches[1].str();
    const std::string suffix = ".png";
    // The size test demands at least one character before the suffix and keeps the unsigned
    // subtraction from wrapping around. "12.png" leaves 6 - 4 = 2 characters, "12", while ".png"
    // alone is refused.
    auto userId = file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0
        ? ParseId(file.substr(0, file.size() - suffix.size()))
        : std::nullopt;
    if (!userId) {
        ErrorReply(response, 400, textBadId);
        return;
    }
    if (!store->FindUser(*userId)) {
        ErrorReply(response, 404, textUnknownUser);
        return;
    }
    const int64_t id = *userId;
    ServePicture(response, "avatar-" + std::to_string(id), [id] { return PictureMaker::EncodePng(PictureMaker::AvatarPicture(id)); },
        "image/png");
}

void CourseServer::Reward(const Request& request, Response& response)
{
    // Checked before anything else is read, so a caller without the secret learns nothing.
    if (!Crypto::ConstantTimeEquals(request.get_header_value("X-Demo-Secret"), settings.config.rewardSecret)) {
        Log("reward refused: wrong or missing secret");
        ErrorReply(response, 403, textForbidden);
        return;
    }
    // A missing field becomes an empty text and then fails the same test as a malformed one, so
    // both end in the 422 below.
    auto userId = ParseId(FormField(request, "uid").value_or(""));
    auto points = ParseId(FormField(request, "points").value_or(""));
    const std::string source = FormField(request, "source").value_or("");
    const std::string tid = FormField(request, "tid").value_or("");
    // Both ends of the range count, so 1 and 100000 points are accepted. The source is limited in
    // length but not in its characters, which is why the log lines pass it through LogSafe.
    if (!userId || !points || *points < 1 || *points > 100000 || source.empty() || source.size() > 64 || !PlainTransactionId(tid)) {
        Log("reward refused: bad fields");
        ErrorReply(response, 422, textBadRequest);
        return;
    }
    const RewardOutcome outcome = store->Reward(*userId, *points, source, tid, Now());
    switch (outcome.kind) {
    case RewardOutcome::unknownUser:
        Log("reward refused: unknown user");
        ErrorReply(response, 404, textUnknownUser);
        return;
    case RewardOutcome::overflow:
        Log("reward refused: user " + std::to_string(*userId) + " balance would overflow (" + LogSafe(source) + ")");
        ErrorReply(response, 422, textBalanceFull);
        return;
    // Leaves the switch like a credited reward, so a sender that repeats a transaction after
    // losing the reply gets 200 and the balance, with no second credit.
    case RewardOutcome::repeated:
        Log("reward repeated: " + LogSafe(source) + " " + LogSafe(tid) + " credited nothing");
        break;
    case RewardOutcome::credited:
        Log("reward: user " + std::to_string(*userId) + " +" + std::to_string(*points) + " (" + LogSafe(source) + ")");
        break;
    }
    Reply(response, 200, json {{"message", "Success"}, {"points", outcome.balance}});
}

void CourseServer::Geolocation(const Request&, Response& response)
{
    // The country comes from the settings and is the same for every caller; the address of the
    // request plays no part.
    Reply(response, 200, json {{"country", settings.config.geoCountry}});
}

void CourseServer::Health(const Request&, Response& response)
{
    // The process answers: nothing more is checked, so a database outage does not get it restarted.
    Reply(response, 200, json {{"status", "ok"}});
}

void CourseServer::Readiness(const Request&, Response& response)
{
    // Tested before the database, so a server that is shutting down reports that as the reason and
    // does not query the database for it.
    if (stopping) {
        Reply(response, 503, json {{"status", "stopping"}});
        return;
    }
    if (!database->Ready()) {
        Reply(response, 503, json {{"status", "database unavailable"}});
        return;
    }
    Reply(response, 200, json {{"status", "ready"}});
}
