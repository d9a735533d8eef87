// college-server: the demo course server, and a helper that mints identity
// tokens of the simulated providers for manual sessions.

#include "app/account/EncDec.h"
#include "server/admin/Backup.h"
#include "server/CourseServer.h"
#include "server/config/DefaultConfig.h"
#include "server/identity/DemoToken.h"
#include "server/config/ServerConfig.h"
#include "server/config/ServerOptions.h"
#include "server/admin/AdminCommand.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iostream>
#include <pthread.h>
#include <unistd.h>
#include <systemd/sd-daemon.h>

namespace {

// The first line of the file; the error names the file, never its content.
std::optional<std::string> ReadPassword(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    std::string line;
    // A file of no bytes fails here, as getline reads nothing; one holding just a line break gets
    // as far as the "is empty" error below.
    if (!file || !std::getline(file, line)) {
        error = "cannot read the database password file " + path;
        return std::nullopt;
    }
    // getline removes only the '\n', so a file with Windows line endings would otherwise add a
    // '\r' to the password. Spaces are kept as part of it.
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

// Runs the one-shot commands first, each returning before any server state exists, and otherwise
// starts the server and waits for a signal. Outside the operator's subcommands, 2 means that the
// arguments or settings are unusable and 1 that the work itself failed.
int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The operator's subcommands (catalogue, points, check, ...) work on the database alone.
    if (!arguments.empty() && AdminCommand::Handles(arguments[0])) {
        // Tried before ServerOptions::Parse, so these subcommands have their arguments read by
        // AdminCommand and their exit code passed on as it is.
        return AdminCommand::Run(arguments, std::cout, std::cerr);
    }
    auto parsed = ServerOptions::Parse(arguments);
    if (!parsed.options) {
        std::cerr << "college-server: " << parsed.error << "\n" << ServerOptions::Usage();
        return 2;
    }
    const ServerOptions& options = *parsed.options;
    if (options.command == ServerOptions::Command::help) {
        std::cout << ServerOptions::Usage() << AdminCommand::Usage();
        return 0;
    }
    // The database's own copies need no settings.
    if (options.command == ServerOptions::Command::backup || options.command == ServerOptions::Command::restore) {
        const bool backup = options.command == ServerOptions::Command::backup;
        // The order of the paths is source, then destination: a backup goes from the database to
        // the file, a restore from the file to the database.
        const auto result = backup ? Backup::Take(options.dbPath, options.file) : Backup::Restore(options.file, options.dbPath);
        (result.ok ? std::cout : std::cerr) << "college-server: " << result.message << std::endl;
        return result.ok ? 0 : 1;
    }
    std::string configPath = options.configPath;
    if (configPath.empty()) {
        // The error_code form does not throw: if the working folder cannot be read, the path is
        // empty and the search goes on with the executable's place.
        std::error_code ignored;
        const auto workingFolder = std::filesystem::current_path(ignored);
        const auto executable = RunningExecutable();
        const auto found = FindDefaultConfig(workingFolder, executable);
        if (!found) {
            std::cerr << "college-server: no settings file given and none found; looked for:\n";
            // Built from the same two paths as the search above, to show the operator which places
            // were tried.
            for (const auto& candidate : DefaultConfigCandidates(workingFolder, executable)) {
                std::cerr << "  " << candidate.string() << "\n";
            }
            std::cerr << "give one with --config FILE" << std::endl;
            return 2;
        }
        configPath = found->string();
        // Goes to stderr because stdout may carry a minted token or a decoded payload that a
        // script reads.
        std::cerr << "college-server: settings from " << configPath << std::endl;
    }
    auto loaded = ServerConfig::Load(configPath);
    if (!loaded.config) {
        std::cerr << "college-server: " << loaded.error << "\n";
        return 2;
    }

    if (options.command == ServerOptions::Command::mintToken) {
        // Any provider name other than "google" selects the facebook settings here.
        const IdentityProviderConfig& provider = options.provider == "google" ? loaded.config->google : loaded.config->facebook;
        if (provider.kind != "demo") {
            std::cerr << "college-server: the " << options.provider << " provider is not a demo provider in " << configPath
                      << "; its tokens come from the provider itself" << std::endl;
            return 2;
        }
        // The option is a lifetime in seconds while the token takes an absolute time: 3600 at Unix
        // time 1000000 gives an expiry of 1003600.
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
            // Without a payload argument, one line is read from stdin, which also keeps the
            // payload off the command line.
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
    // Threads inherit the mask of the thread that creates them, so this must come before the
    // server is made. A stop signal that arrives during Start stays pending and is taken by
    // sigwait afterwards.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    CourseServer::Settings settings;
    // A copy, since settings is moved into the server while loaded.config is still read for the
    // drain time.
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
            // The first folder that exists wins. One that is missing or cannot be examined counts
            // as no folder, and if neither exists lessonVideoDir keeps its default.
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
    settings.limits = loaded.config->limits;
    CourseServer server(std::move(settings));
    // Start gives a value only on failure, so an empty result means the server is running.
    if (auto failure = server.Start()) {
        std::cerr << "college-server: " << *failure << std::endl;
        return 1;
    }
    // One name and value per line, for a program that launched the server; the ports are asked of
    // the server after Start, not taken from the options. READY comes last and std::endl flushes,
    // so a reader that sees it has all the lines above. METRICS_PORT is left out when the port is
    // negative.
    std::cout << "PORT " << server.Port() << "\n"
              << "TLS_PORT " << server.TlsPort() << "\n"
              << "CERT " << server.CertificatePath() << "\n"
              << (server.MetricsPort() >= 0 ? "METRICS_PORT " + std::to_string(server.MetricsPort()) + "\n" : std::string())
              << "READY" << std::endl;
    // Under systemd (Type=notify) a start or restart completes only once the database
    // is open and the ports listen; elsewhere this does nothing.
    sd_notifyf(0, "READY=1\nSTATUS=serving on port %d\nMAINPID=%lu", server.Port(), static_cast<unsigned long>(getpid()));

    int received = 0;
    // The main thread sleeps here for the server's whole working life; the signal taken is kept
    // for the notes in the log.
    sigwait(&stopSignals, &received);
    const int64_t drain = loaded.config->drainSeconds;
    sd_notify(0, "STOPPING=1\nSTATUS=finishing the requests in flight");
    // A drain time of 0 goes straight to Stop.
    if (drain > 0) {
        // A balancer sees 503 from "/readyz" and moves its clients elsewhere; a second
        // signal ends the wait.
        server.Note("college-server: draining for " + std::to_string(drain) + " s on signal " + std::to_string(received));
        server.BeginDraining();
        // Measured on the steady clock, so a change of the system time neither stretches nor cuts
        // the drain.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(drain);
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - std::chrono::steady_clock::now());
            // tv_nsec must stay below one second, hence the split: 2500000000 ns left becomes 2 s
            // and 500000000 ns.
            const timespec timeout {static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
            // Returns the signal's number, or -1 with errno set when the time runs out or the wait
            // is interrupted.
            if (sigtimedwait(&stopSignals, nullptr, &timeout) > 0) {
                server.Note("college-server: drain cut short by a second signal");
                break;
            }
            // Only an interrupted wait goes round again, with the time left worked out anew; a
            // timeout (EAGAIN) ends the drain.
            if (errno != EINTR) {
                break;
            }
        }
    }
    server.Note("college-server: stopping on signal " + std::to_string(received));
    server.Stop();
    return 0;
}
