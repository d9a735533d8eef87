// college-server: the demo course server, and a helper that mints identity
// tokens of the simulated providers for manual sessions.

#include "app/account/EncDec.h"
#include "server/CourseServer.h"
#include "server/config/DefaultConfig.h"
#include "server/identity/DemoToken.h"
#include "server/config/ServerConfig.h"
#include "server/config/ServerOptions.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iostream>
#include <pthread.h>

namespace {

// The first line of the file; the error names the file, never its content.
std::optional<std::string> ReadPassword(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line)) {
        error = "cannot read the database password file " + path;
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        error = "the database password file " + path + " is empty";
        return std::nullopt;
    }
    return line;
}

int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = ServerOptions::Parse(arguments);
    if (!parsed.options) {
        std::cerr << "college-server: " << parsed.error << "\n" << ServerOptions::Usage();
        return 2;
    }
    const ServerOptions& options = *parsed.options;
    if (options.command == ServerOptions::Command::help) {
        std::cout << ServerOptions::Usage();
        return 0;
    }
    std::string configPath = options.configPath;
    if (configPath.empty()) {
        std::error_code ignored;
        const auto workingFolder = std::filesystem::current_path(ignored);
        const auto executable = RunningExecutable();
        const auto found = FindDefaultConfig(workingFolder, executable);
        if (!found) {
            std::cerr << "college-server: no settings file given and none found; looked for:\n";
            for (const auto& candidate : DefaultConfigCandidates(workingFolder, executable)) {
                std::cerr << "  " << candidate.string() << "\n";
            }
            std::cerr << "give one with --config FILE" << std::endl;
            return 2;
        }
        configPath = found->string();
        std::cerr << "college-server: settings from " << configPath << std::endl;
    }
    auto loaded = ServerConfig::Load(configPath);
    if (!loaded.config) {
        std::cerr << "college-server: " << loaded.error << "\n";
        return 2;
    }

    if (options.command == ServerOptions::Command::mintToken) {
        std::cout << MintDemoToken(loaded.config->providerSecret, options.provider, options.sub, options.name,
                         options.email, UnixNow() + options.expiresIn)
                  << std::endl;
        return 0;
    }

    if (options.command == ServerOptions::Command::decodePayload) {
        std::string payload;
        if (options.payload) {
            payload = *options.payload;
        } else {
            std::getline(std::cin, payload);
        }
        auto decoded = EncDec::Decrypt(payload, loaded.config->loginPayloadKey);
        if (!decoded) {
            std::cerr << "college-server: " << decoded.error << std::endl;
            return 1;
        }
        std::cout << *decoded.text << std::endl;
        return 0;
    }

    // Signals are taken by sigwait below, never by a handler on a server thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CourseServer::Settings settings;
    settings.config = *loaded.config;
    settings.dbPath = options.dbPath;
    settings.dbPoolSize = options.dbPoolSize;
    if (!options.dbPasswordFile.empty()) {
        std::string error;
        auto password = ReadPassword(options.dbPasswordFile, error);
        if (!password) {
            std::cerr << "college-server: " << error << std::endl;
            return 2;
        }
        settings.dbPassword = *password;
    }
    settings.dataDir = options.EffectiveDataDir();
    // The demo's lesson videos: beside the executable (build tree) or in share/college/.
    {
        std::error_code ignored;
        const auto executable = RunningExecutable();
        for (const auto& folder : {executable.parent_path() / "lesson-videos",
                 executable.parent_path() / ".." / "share" / "college" / "lesson-videos"}) {
            if (std::filesystem::is_directory(folder, ignored)) {
                settings.lessonVideoDir = folder.string();
                break;
            }
        }
    }
    settings.host = options.host;
    settings.port = options.port;
    settings.tlsPort = options.tlsPort;
    settings.seed = {options.seedCourses, options.seedUsers};
    CourseServer server(std::move(settings));
    if (auto failure = server.Start()) {
        std::cerr << "college-server: " << *failure << std::endl;
        return 1;
    }
    std::cout << "PORT " << server.Port() << "\n"
              << "TLS_PORT " << server.TlsPort() << "\n"
              << "CERT " << server.CertificatePath() << "\n"
              << "READY" << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    std::cerr << "college-server: stopping on signal " << received << std::endl;
    server.Stop();
    return 0;
}
