#include "server/identity/IdentityVerifier.h"
#include "server/config/ServerConfig.h"
#include "server/config/ServerOptions.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ChildResult {
    int exitCode = -1;
    std::string output;
};

std::filesystem::path ServerBinary()
{
    // The test program sits in build/<preset>/tests; the server in build/<preset>/server.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "server" / "college-server";
}

// Where a child runs and where its error output goes (dropped when empty).
struct ChildSetting {
    std::string binary = ServerBinary().string();
    std::string workingFolder;
    std::string errorFile;
};

// Starts the binary with its stdout on a pipe.
pid_t Spawn(const std::vector<std::string>& arguments, int& readEnd, const ChildSetting& setting = {})
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const std::string binary = setting.binary;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!setting.workingFolder.empty() && chdir(setting.workingFolder.c_str()) != 0) {
            _exit(126);
        }
        dup2(fds[1], STDOUT_FILENO);
        const int errors = setting.errorFile.empty() ? open("/dev/null", O_WRONLY)
                                                     : open(setting.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors, STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    readEnd = fds[0];
    return pid;
}

// Reads stdout until `until` appears or the pipe closes (at most 20 seconds).
std::string ReadUntil(int fd, const std::string& until)
{
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && (until.empty() || output.find(until) == std::string::npos)) {
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            continue;
        }
        char buffer[1024];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        output.append(buffer, static_cast<size_t>(got));
    }
    return output;
}

int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ChildResult RunBinary(const std::vector<std::string>& arguments, const ChildSetting& setting = {})
{
    int fd = -1;
    const pid_t pid = Spawn(arguments, fd, setting);
    ChildResult result;
    result.output = ReadUntil(fd, "");
    close(fd);
    result.exitCode = Wait(pid);
    return result;
}

std::string LineValue(const std::string& output, const std::string& name)
{
    const size_t at = output.find(name + " ");
    if (at == std::string::npos) {
        return {};
    }
    const size_t end = output.find('\n', at);
    return output.substr(at + name.size() + 1, end - at - name.size() - 1);
}

// The settings members that turn the demo providers and the demo reward route on.
std::string DemoProviders()
{
    return R"("providers":{"facebook":{"kind":"demo"},"google":{"kind":"demo"}},"rewardCallback":"demo",)";
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("college-cli-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        configPath = (folder / "server.json").string();
        std::ofstream(configPath) << R"({"loginPayloadKey":"k3yK3yk3yK3","providerSecret":"cli-provider-secret",)"
                                  << DemoProviders() << R"("rewardSecret":"cli-reward","geoCountry":"EG"})";
        ASSERT_TRUE(std::filesystem::exists(ServerBinary())) << ServerBinary();
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string configPath;
};

} // namespace

TEST(ServerOptionsTest, ParsesValuesAndRefusesBadOnes)
{
    struct Case {
        std::vector<std::string> arguments;
        bool valid;
    };
    const std::vector<Case> cases = {
        {{}, true},
        {{"--port", "0", "--tls-port", "0"}, true},
        {{"--port", "65535", "--db", "x.db", "--host", "0.0.0.0", "--data-dir", "d"}, true},
        {{"--port", "65536"}, false},
        {{"--port", "-1"}, false},
        {{"--port", "8o8o"}, false},
        {{"--port", ""}, false},
        {{"--port"}, false},
        {{"--db", ""}, false},
        {{"--host", "::1"}, true},
        {{"--host", "localhost"}, true},
        {{"--host", "example.com"}, false},
        {{"--host", "127.0.0.1; rm -rf /"}, false},
        {{"--verbose", "1"}, false},
        {{"--db", "postgresql://college@/college?host=/run/pg", "--db-password-file", "pw", "--db-pool", "4"}, true},
        {{"--db", "postgresql://college:hunter2@localhost/college"}, false},
        {{"--db", "postgresql://localhost/college?password=hunter2"}, false},
        {{"--db", "postgresql://[::1"}, false},
        {{"--db", "host=localhost password=hunter2 dbname=college"}, false},
        {{"--db", "dbname=college"}, false},
        {{"--db", "./a=b.db"}, false},
        {{"--db-pool", "0"}, false},
        {{"--db-pool", "257"}, false},
        {{"--db-password-file", ""}, false},
        {{"serve"}, false},
        {{"mint-token", "--provider", "facebook", "--sub", "fb-1"}, true},
        {{"mint-token", "--provider", "twitter", "--sub", "x"}, false},
        {{"mint-token", "--provider", "google"}, false},
        {{"mint-token", "--provider", "google", "--sub", "g", "--expires-in", "0"}, false},
        {{"mint-token", "--provider", "google", "--sub", "g", "--port", "1"}, false},
        {{"decode-payload", "--payload", "1x2"}, true},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& argument : c.arguments) {
            joined += argument + " ";
        }
        SCOPED_TRACE(joined);
        auto parsed = ServerOptions::Parse(c.arguments);
        EXPECT_EQ(parsed.options.has_value(), c.valid) << parsed.error;
        EXPECT_EQ(parsed.error.empty(), c.valid);
        // A refused address is never echoed with its password.
        EXPECT_EQ(parsed.error.find("hunter2"), std::string::npos) << parsed.error;
    }
    // A file whose name holds "=" is still a database.
    const auto named = std::filesystem::temp_directory_path() / ("college-a=b-" + std::to_string(getpid()) + ".db");
    std::ofstream(named).close();
    EXPECT_TRUE(ServerOptions::Parse({"--db", named.string()}).options);
    std::filesystem::remove(named);
    auto parsed = ServerOptions::Parse({"--db", "data/demo.db"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->EffectiveDataDir(), "data");
    EXPECT_EQ(ServerOptions::Parse({"--db", "demo.db"}).options->EffectiveDataDir(), ".");
    EXPECT_EQ(ServerOptions::Parse({"--db", "a/demo.db", "--data-dir", "b"}).options->EffectiveDataDir(), "b");
}

TEST(ServerConfigTest, RequiresTheSecretsAndNeverEchoesThem)
{
    const std::string secrets = DemoProviders() + R"("loginPayloadKey":"SECRET-KEY1","providerSecret":"SECRET-PROV","rewardSecret":"SECRET-REW")";
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"{" + secrets + "}", true},
        {"{" + secrets + R"(,"geoCountry":"SA","publicBaseUrl":"https://demo.example/")" + "}", true},
        {"{" + secrets + R"(,"geoCountry":"Egypt"})", false},
        {"{" + secrets + R"(,"publicBaseUrl":"ftp://x"})", false},
        {"{" + secrets + R"(,"shareText":"حمل التطبيق"})", true},
        {"{" + secrets + R"(,"shareText":7})", false},
        {"{" + secrets + R"(,"drainSeconds":0})", true},
        {"{" + secrets + R"(,"connections":{"maxConnections":0,"maxConnectionsPerAddress":16,"idleSeconds":2.5,)"
                         R"("trustedProxies":["10.0.0.0/8","::1","fd00::/8"],"proxyProtocol":true}})", true},
        {"{" + secrets + R"(,"connections":[]})", false},
        {"{" + secrets + R"(,"connections":{"maxConnectionsPerAddress":0}})", false},
        {"{" + secrets + R"(,"connections":{"idleSeconds":0}})", false},
        {"{" + secrets + R"(,"connections":{"trustedProxies":["10.0.0.0/33"]}})", false},
        {"{" + secrets + R"(,"connections":{"trustedProxies":["balancer.example"]}})", false},
        {"{" + secrets + R"(,"connections":{"trustedProxies":"10.0.0.1"}})", false},
        {"{" + secrets + R"(,"connections":{"proxyProtocol":"yes"}})", false},
        {"{" + secrets + R"(,"drainSeconds":30})", true},
        {"{" + secrets + R"(,"drainSeconds":-1})", false},
        {"{" + secrets + R"(,"drainSeconds":"30"})", false},
        {"{" + secrets + R"(,"shareText":")" + std::string(4097, 'a') + "\"}", false},
        {"{" + DemoProviders() + R"("loginPayloadKey":"SECRET-KEY1","providerSecret":"SECRET-PROV"})", false},
        {"{" + DemoProviders() + R"("loginPayloadKey":"","providerSecret":"SECRET-PROV","rewardSecret":"SECRET-REW"})", false},
        {"{" + DemoProviders() + R"("loginPayloadKey":12,"providerSecret":"SECRET-PROV","rewardSecret":"SECRET-REW"})", false},
        {"[1,2]", false},
        {"{not json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto loaded = ServerConfig::Parse(c.text, "test.json");
        EXPECT_EQ(loaded.config.has_value(), c.valid);
        EXPECT_EQ(loaded.error.find("SECRET"), std::string::npos) << loaded.error;
    }
    auto loaded = ServerConfig::Parse("{" + secrets + R"(,"publicBaseUrl":"https://demo.example/"})", "test.json");
    ASSERT_TRUE(loaded.config);
    EXPECT_EQ(loaded.config->publicBaseUrl, "https://demo.example");
    EXPECT_EQ(loaded.config->geoCountry, "EG");
}

TEST_F(CommandLineTest, BinaryPrintsItsPortsServesAndStopsOnSignal)
{
    int fd = -1;
    const pid_t pid = Spawn({"--port", "0", "--tls-port", "0", "--db", (folder / "demo.db").string(), "--config", configPath}, fd);
    ASSERT_GT(pid, 0);
    const std::string output = ReadUntil(fd, "READY\n");
    ASSERT_NE(output.find("READY\n"), std::string::npos) << output;
    const int port = std::stoi(LineValue(output, "PORT"));
    const int tlsPort = std::stoi(LineValue(output, "TLS_PORT"));
    const std::string cert = LineValue(output, "CERT");
    EXPECT_EQ(output, "PORT " + std::to_string(port) + "\nTLS_PORT " + std::to_string(tlsPort) + "\nCERT " + cert + "\nREADY\n");
    EXPECT_EQ(std::filesystem::path(cert).parent_path(), std::filesystem::absolute(folder));

    httplib::Client client("127.0.0.1", port);
    auto topics = client.Get("/api/college/topics");
    ASSERT_TRUE(topics);
    EXPECT_EQ(topics->status, 200);
    httplib::SSLClient secure("localhost", tlsPort);
    secure.set_ca_cert_path(cert.c_str());
    secure.enable_server_certificate_verification(true);
    auto geo = secure.Get("/json/");
    ASSERT_TRUE(geo);
    EXPECT_EQ(geo->body, R"({"country":"EG"})");

    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0);
    close(fd);
}

TEST_F(CommandLineTest, BadValuesExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "abc", "--config", configPath},
        {"--tls-port", "99999", "--config", configPath},
        {"--unknown", "x", "--config", configPath},
        {"--host", "not-an-address", "--config", configPath},
        {"--config", (folder / "missing.json").string()},
        {"mint-token", "--provider", "facebook", "--config", configPath},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[0]);
        auto result = RunBinary(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.output, "");
    }
}

TEST_F(CommandLineTest, MintedTokenVerifiesWithTheConfiguredSecret)
{
    for (const std::string provider : {"facebook", "google"}) {
        SCOPED_TRACE(provider);
        auto result = RunBinary({"mint-token", "--provider", provider, "--sub", "cli-user", "--config", configPath});
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_FALSE(result.output.empty());
        const std::string token = result.output.substr(0, result.output.find('\n'));
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
        auto verified = IdentityVerifier("cli-provider-secret").Verify(token, provider, now);
        ASSERT_TRUE(verified.claims) << verified.reason;
        EXPECT_EQ(verified.claims->sub, "cli-user");
        EXPECT_FALSE(IdentityVerifier("another-secret").Verify(token, provider, now).claims);
    }
}

TEST_F(CommandLineTest, MintingIsForDemoProvidersOnly)
{
    std::ofstream(configPath) << R"({"loginPayloadKey":"k3yK3yk3yK3","providers":{"google":{"kind":"oidc",)"
                                 R"("issuer":"https://accounts.example","clientIds":["app"]}}})";
    for (const std::string provider : {"facebook", "google"}) {
        SCOPED_TRACE(provider);
        auto result = RunBinary({"mint-token", "--provider", provider, "--sub", "cli-user", "--config", configPath});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.output.empty()) << "no token printed: " << result.output;
    }
}

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Started from a folder that holds no settings, without --config, the server takes the
// first default settings file it finds and says which one; with none it stops with
// the places it looked at.
TEST_F(CommandLineTest, WithoutConfigTheDefaultSettingsFileIsFoundFromAnyFolder)
{
    const auto elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const auto buildTreeFile = ServerBinary().parent_path() / "server-demo.json";
    ASSERT_TRUE(std::filesystem::exists(buildTreeFile));
    auto buildTreeConfig = ServerConfig::Load(buildTreeFile.string());
    ASSERT_TRUE(buildTreeConfig.config) << buildTreeConfig.error;

    // An installed copy: bin/college-server beside share/college/server-demo.json.
    const auto prefix = folder / "prefix";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "college");
    std::filesystem::copy_file(ServerBinary(), prefix / "bin" / "college-server");
    std::filesystem::copy_file(configPath, prefix / "share" / "college" / "server-demo.json");
    // A copy with no settings file anywhere near it.
    std::filesystem::create_directories(folder / "lone");
    std::filesystem::copy_file(ServerBinary(), folder / "lone" / "college-server");
    // A working folder with its own config/server-demo.json.
    const auto checkout = folder / "checkout";
    std::filesystem::create_directories(checkout / "config");
    std::ofstream(checkout / "config" / "server-demo.json")
        << "{" << DemoProviders() << R"("loginPayloadKey":"k3yK3yk3yK3","providerSecret":"checkout-secret","rewardSecret":"r"})";

    struct Case {
        std::string name;
        std::filesystem::path binary;
        std::filesystem::path workingFolder;
        std::optional<std::filesystem::path> read; // none: no settings file found
        std::string providerSecret;
    };
    const Case cases[] = {
        {"build tree", ServerBinary(), elsewhere, buildTreeFile, buildTreeConfig.config->providerSecret},
        {"install tree", prefix / "bin" / "college-server", elsewhere,
            prefix / "share" / "college" / "server-demo.json", "cli-provider-secret"},
        {"the working folder's config first", ServerBinary(), checkout, checkout / "config" / "server-demo.json",
            "checkout-secret"},
        {"none anywhere", folder / "lone" / "college-server", elsewhere, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildSetting setting;
        setting.binary = c.binary.string();
        setting.workingFolder = c.workingFolder.string();
        setting.errorFile = (folder / "errors.txt").string();
        auto result = RunBinary({"mint-token", "--provider", "google", "--sub", "anywhere"}, setting);
        const std::string errors = ReadFile(setting.errorFile);
        if (!c.read) {
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(result.output, "");
            EXPECT_NE(errors.find("--config"), std::string::npos) << errors;
            EXPECT_NE(errors.find((folder / "lone" / "server-demo.json").string()), std::string::npos) << errors;
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << errors;
        EXPECT_NE(errors.find("settings from " + c.read->string()), std::string::npos) << errors;
        const std::string token = result.output.substr(0, result.output.find('\n'));
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
        EXPECT_TRUE(IdentityVerifier(c.providerSecret).Verify(token, "google", now).claims);
    }
}

} // namespace

namespace {

// A libpq connection string is neither opened as a new SQLite file nor echoed, password and all.
TEST_F(CommandLineTest, DatabaseConnectionStringIsRefusedWithoutShowingIt)
{
    ChildSetting setting;
    setting.workingFolder = folder.string();
    setting.errorFile = (folder / "errors.txt").string();
    const std::string value = "host=127.0.0.1 user=college password=s3cret-pw dbname=college";
    int fd = -1;
    const pid_t pid = Spawn({"--db", value, "--port", "0", "--tls-port", "0", "--config", configPath}, fd, setting);
    ASSERT_GT(pid, 0);
    // A server that took the text for a file would serve on: stop it rather than wait.
    const std::string output = ReadUntil(fd, "READY\n");
    close(fd);
    if (output.find("READY") != std::string::npos) {
        kill(pid, SIGKILL);
    }
    const int exitCode = Wait(pid);
    const std::string errors = ReadFile(setting.errorFile);
    EXPECT_EQ(exitCode, 2) << errors;
    EXPECT_EQ(output, "");
    EXPECT_NE(errors.find("--db"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("s3cret-pw"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder / value));
}

// Names, e-mails, numbers and push tokens: the database and its write-ahead files are the owner's alone,
// whatever the umask.
TEST_F(CommandLineTest, DatabaseFilesAreReadableByTheOwnerOnly)
{
    const mode_t before = umask(022);
    int fd = -1;
    const auto database = folder / "private.db";
    const pid_t pid = Spawn({"--port", "0", "--tls-port", "0", "--db", database.string(), "--config", configPath}, fd);
    umask(before);
    ASSERT_GT(pid, 0);
    const std::string output = ReadUntil(fd, "READY\n");
    ASSERT_NE(output.find("READY\n"), std::string::npos) << output;
    httplib::Client client("127.0.0.1", std::stoi(LineValue(output, "PORT")));
    auto topics = client.Get("/api/college/topics");
    ASSERT_TRUE(topics);
    EXPECT_EQ(topics->status, 200);
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const auto path = database.string() + suffix;
        ASSERT_TRUE(std::filesystem::exists(path));
        const auto permissions = std::filesystem::status(path).permissions();
        EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0);
    close(fd);
}

} // namespace

namespace {

// After SIGTERM a balancer sees "/readyz" answer 503 for the drain period while requests are still served;
// a second signal cuts the drain short.
TEST_F(CommandLineTest, SigtermDrainsBeforeStopping)
{
    struct Case {
        std::string name;
        int drainSeconds;
        bool secondSignal;
    };
    const Case cases[] = {{"the drain runs out", 1, false}, {"a second signal", 600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = folder / ("drain-" + std::to_string(c.drainSeconds) + ".json");
        std::ofstream(config) << R"({"loginPayloadKey":"k3yK3yk3yK3","providerSecret":"cli-provider-secret",)"
                                 R"("rewardSecret":"cli-reward","drainSeconds":)"
                              << c.drainSeconds << "}";
        ChildSetting setting;
        setting.errorFile = (folder / "drain.log").string();
        int fd = -1;
        const pid_t pid = Spawn({"--port", "0", "--tls-port", "0", "--db", (folder / "drain.db").string(), "--config",
                                    config.string()},
            fd, setting);
        ASSERT_GT(pid, 0);
        const std::string output = ReadUntil(fd, "READY\n");
        ASSERT_NE(output.find("READY\n"), std::string::npos) << ReadFile(setting.errorFile);
        httplib::Client client("127.0.0.1", std::stoi(LineValue(output, "PORT")));
        client.set_read_timeout(5);
        auto ready = client.Get("/readyz");
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->status, 200);
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500 && status != 503; ++i) {
            auto reply = client.Get("/readyz");
            status = reply ? reply->status : 0;
            if (status != 503) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        EXPECT_EQ(status, 503);
        auto topics = client.Get("/api/college/topics");
        ASSERT_TRUE(topics) << "requests are served while draining";
        EXPECT_EQ(topics->status, 200);
        EXPECT_EQ(topics->get_header_value("Connection"), "close");
        if (c.secondSignal) {
            kill(pid, SIGTERM);
        }
        // A drain of 600 s that a second signal did not end would show as a stuck child here.
        int exitCode = -1;
        for (int i = 0; i < 1000 && exitCode < 0; ++i) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                exitCode = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (exitCode < 0) {
            kill(pid, SIGKILL);
            Wait(pid);
        }
        EXPECT_EQ(exitCode, 0);
        close(fd);
        const std::string log = ReadFile(setting.errorFile);
        EXPECT_NE(log.find("draining for " + std::to_string(c.drainSeconds) + " s"), std::string::npos) << log;
    }
}

} // namespace
