// The server's routes fed raw HTTP: request lines, headers, forms, multipart
// bodies and path ids of any shape, on one kept-alive stream. Every request
// gets a reply or ends the stream; nothing else. A user with points is signed in
// at the start under a fixed session token, and the identity tokens of the seed
// inputs are signed with the target's provider secret, so purchases, profile
// changes and sign-ins get past the session check.

#include "fuzz/FuzzCheck.h"
#include "server/CourseServer.h"
#include "server/Crypto.h"
#include "server/store/SqlConnection.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

// A request stream over the input; replies are counted and dropped.
class MemoryStream final : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view input)
        : input(input)
    {
    }
    bool is_readable() const override { return offset < input.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const size_t n = std::min(size, input.size() - offset);
        std::memcpy(ptr, input.data() + offset, n);
        offset += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        written += size;
        if (record) {
            record->append(ptr, size);
        }
        if (size >= 9 && std::string_view(ptr, 5) == "HTTP/") {
            ++replies;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    size_t Offset() const { return offset; }
    size_t replies = 0;
    std::string* record = nullptr; // what the server wrote, when set

private:
    // A view only: the input must outlive the stream, as libFuzzer's buffer does for the length of
    // one run.
    std::string_view input;
    size_t offset = 0;
    size_t written = 0;
};

// Made once by LLVMFuzzerInitialize and used for every input, so what one input stores may still
// be there for the next.
CourseServer* server = nullptr;

// The seed inputs carry this token ("Authorization: Bearer f00d...").
const std::string fuzzSession = [] {
    std::string token;
    while (token.size() < 64) {
        token += "f00d";
    }
    return token;
}();

std::unique_ptr<SqlConnection> database;
int64_t fuzzUserId = 0;

// (Again) opens the fixed session; an input may have signed it out.
void OpenTheFuzzSession()
{
    database
        ->Prepare("INSERT INTO sessions (token_hash, user_id, created_at, seq) VALUES (?, ?, ?, 0) "
                  "ON CONFLICT (token_hash) DO NOTHING")
        .Bind(1, Crypto::Sha256Hex(fuzzSession))
        .Bind(2, fuzzUserId)
        .Bind(3, static_cast<int64_t>(std::time(nullptr)))
        .Run();
}

// The user the fixed session belongs to, rich enough that purchases go through.
void SignInTheFuzzUser(const std::string& databasePath)
{
    database = SqlConnection::Open(databasePath);
    database
        ->Prepare("INSERT INTO users (provider, sub, name, email, points, created_at) "
                  "VALUES ('facebook', 'fuzz-user', 'مستخدم الفحص', 'fuzz@example.com', 100000000, ?)")
        .Bind(1, static_cast<int64_t>(std::time(nullptr)))
        .Run();
    fuzzUserId = database->LastInsertId();
    OpenTheFuzzSession();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                           : std::filesystem::temp_directory_path();
    const auto folder = base / ("college-server-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CourseServer::Settings settings;
    settings.config.loginPayloadKey = "fuzz-payload-key";
    settings.config.providerSecret = "fuzz-provider-secret";
    settings.config.rewardSecret = "fuzz-reward-secret";
    settings.config.facebook.kind = "demo";
    settings.config.google.kind = "demo";
    settings.config.demoRewards = true;
    settings.dbPath = (folder / "college.db").string();
    settings.dataDir = folder.string();
    settings.enableTls = false;
    settings.limits.workers = 1;
    settings.log = [](const std::string&) {};
    server = new CourseServer(settings);
    if (auto failure = server->Start()) {
        std::fprintf(stderr, "server: %s\n", failure->c_str());
        std::abort();
    }
    SignInTheFuzzUser(settings.dbPath);
    // The session must open the profile, or every input would only be fuzzed as a 401.
    const std::string check = "GET /api/profile HTTP/1.1\r\nAuthorization: Bearer " + fuzzSession + "\r\n\r\n";
    MemoryStream stream(check);
    std::string reply;
    stream.record = &reply;
    bool closed = false;
    server->Routes().ServeRequest(stream, true, closed, {});
    FUZZ_CHECK(reply.rfind("HTTP/1.1 200", 0) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int request = 0; request < 8 && stream.is_readable(); ++request) {
        const size_t before = stream.Offset();
        const size_t repliesBefore = stream.replies;
        bool closed = false;
        const bool served = server->Routes().ServeRequest(stream, false, closed, {});
        // A request that was served got its reply (after a "100 Continue", perhaps).
        if (served) {
            FUZZ_CHECK(stream.replies >= repliesBefore + 1);
        }
        if (!served || closed || stream.Offset() == before) {
            break;
        }
    }
    if (std::string_view(reinterpret_cast<const char*>(data), size).find("logout") != std::string_view::npos) {
        OpenTheFuzzSession();
    }
    return 0;
}
