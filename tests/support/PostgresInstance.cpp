/*
 * Sets up and controls a throwaway PostgreSQL cluster that lives in one temporary folder. The
 * constructor finds the newest installation, runs initdb, starts the watchdog and then the server,
 * leaving a reason in `failure` when a step fails. Server tools go through RunServerTool(), which
 * switches user under root, while client programs go through RunClient() as the current user with
 * the password in the environment.
 */
#include "tests/support/PostgresInstance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string FindBinFolder()
{
    std::vector<std::string> found;
    std::error_code error;
    // With the error_code overload a missing folder gives no entries instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        if (std::filesystem::exists(entry.path() / "bin" / "initdb")) {
            found.push_back((entry.path() / "bin").string());
        }
    }
    if (found.empty()) {
        return {};
    }
    // Versions are compared as numbers: the folders 9/bin and 16/bin give 9 and 16, so 16 comes
    // last, where text order would pick 9.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return std::atoi(std::filesystem::path(a).parent_path().filename().c_str())
            < std::atoi(std::filesystem::path(b).parent_path().filename().c_str());
    });
    return found.back();
}

std::string RandomText()
{
    std::random_device device;
    std::string text;
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 24; ++i) {
        text.push_back(letters[device() % 36]);
    }
    return text;
}

} // namespace

PostgresInstance& PostgresInstance::Shared()
{
    static PostgresInstance instance;
    return instance;
}

PostgresInstance::PostgresInstance()
{
    binFolder = FindBinFolder();
    if (binFolder.empty()) {
        failure = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; ./run setup installs it)";
        return;
    }
    char pattern[] = "/tmp/college-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
        failure = "cannot make a temporary folder";
        return;
    }
    folder = pattern;
    asNobody = geteuid() == 0;
    password = "test-" + RandomText();
    passwordFile = folder + "/password";
    std::ofstream(passwordFile) << password << "\n";
    // initdb will run as nobody, so that user must own the folder it writes to and be able to read
    // the password file.
    if (asNobody) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0
            || chown(passwordFile.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            failure = "running as root, and cannot hand " + folder + " to user nobody";
            return;
        }
    }
    if (RunServerTool({Program("initdb"), "-D", folder + "/data", "-U", "college", "--pwfile=" + passwordFile,
            "--auth=scram-sha-256", "-E", "UTF8", "--no-locale", "--no-sync"})
        != 0) {
        failure = "initdb failed; see " + folder + "/server.log";
        return;
    }
    // The watchdog outlives a crash of this program and stops the server then.
    const auto stopServer = [this] {
        // An immediate stop skips the clean shutdown, which data about to be deleted does not
        // need.
        RunServerTool({Program("pg_ctl"), "-D", folder + "/data", "-m", "immediate", "-w", "stop"});
    };
    if (!watchdog.Start(folder, stopServer)) {
        failure = "no watchdog process";
        return;
    }
    if (!Start()) {
        failure = "the PostgreSQL server did not start; see " + folder + "/server.log";
    }
}

PostgresInstance::~PostgresInstance()
{
    // With a watchdog, the stop and the removal are its job. Without one no server was started, so
    // only the folder, if it was made, has to go.
    if (watchdog.Started()) {
        watchdog.Finish();
    } else if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

int PostgresInstance::RunServerTool(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command;
    if (asNobody) {
        command = {"runuser", "-u", "nobody", "--"};
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram({.arguments = command, .workFolder = folder, .logPath = folder + "/server.log"});
}

bool PostgresInstance::Start()
{
    // An empty listen_addresses turns TCP off. The sync settings give up crash durability, which
    // test data does not need, for speed.
    const std::string options = "-c listen_addresses='' -c unix_socket_directories='" + folder
        + "' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300";
    return RunServerTool({Program("pg_ctl"), "-D", folder + "/data", "-l", folder + "/postgres.log", "-w", "-t", "60",
               "-o", options, "start"})
        == 0;
}

// Fast mode breaks off open connections but shuts down cleanly, so Start() finds the data intact.
bool PostgresInstance::Stop()
{
    return RunServerTool({Program("pg_ctl"), "-D", folder + "/data", "-m", "fast", "-w", "stop"}) == 0;
}

// PGHOST is a folder path, which libpq takes as the place of a Unix socket. `captured` takes the
// output when the caller wants none.
int PostgresInstance::RunClient(const std::vector<std::string>& arguments, std::string* output) const
{
    std::string captured;
    const int code = RunProgram({.arguments = arguments,
        .workFolder = folder,
        .output = output ? output : &captured,
        .environment = {"PGPASSWORD=" + password, "PGHOST=" + folder, "PGUSER=college"}});
    return code;
}

// The pid and a counter make the name, such as college_4321_1 for the first. An empty string means
// createdb failed.
std::string PostgresInstance::CreateDatabase()
{
    const std::string name = "college_" + std::to_string(getpid()) + "_" + std::to_string(++databaseCount);
    std::string output;
    if (RunClient({Program("createdb"), "-h", folder, "-U", "college", name}, &output) != 0) {
        return {};
    }
    return Address(name);
}

std::string PostgresInstance::Address(const std::string& database) const
{
    return "postgresql://college@/" + database + "?host=" + folder;
}
