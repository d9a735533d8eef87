/*
 * Builds a throwaway PostgreSQL cluster on first use and runs the server's own programs through
 * fork and exec. The constructor finds the binaries, makes the folder and password file, runs
 * initdb, forks the watchdog and then starts the server; the first step that fails leaves its
 * reason in `failure` and ends the setup. From the fork on, the watchdog owns the cleanup, and
 * closing its pipe is the signal for it. Databases and client programs use the socket in that same
 * folder.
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
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        if (std::filesystem::exists(entry.path() / "bin" / "initdb")) {
            found.push_back((entry.path() / "bin").string());
        }
    }
    if (found.empty()) {
        return {};
    }
    // Versions compare as numbers because text order would put "9.6" after "16"; atoi reads them
    // as 9 and 16, so 16 comes last and is chosen.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return std::atoi(std::filesystem::path(a).parent_path().filename().c_str())
            < std::atoi(std::filesystem::path(b).parent_path().filename().c_str());
    });
    return found.back();
}

// Runs a program and waits; its output goes to `logPath` (appended) or is captured in `output`.
int Run(const std::vector<std::string>& arguments, const std::string& workFolder, const std::string& logPath,
    const std::vector<std::string>& environment, std::string* output)
{
    int fds[2] = {-1, -1};
    if (output && pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Exit code 126 means the folder could not be entered and 127 that the program could not
        // be run. The child leaves by _exit so that it does not run the parent's exit handlers or
        // flush its copied buffers.
        if (chdir(workFolder.c_str()) != 0) {
            _exit(126);
        }
        int target = -1;
        if (output) {
            target = fds[1];
            close(fds[0]);
        } else {
            target = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        }
        if (target >= 0) {
            dup2(target, STDOUT_FILENO);
            dup2(target, STDERR_FILENO);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        for (const auto& variable : environment) {
            putenv(const_cast<char*>(variable.c_str()));
        }
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (output) {
        // The parent must drop its write end, or the read loop would never see the end of the
        // output. Reading comes before waitpid because a child that fills the pipe blocks until
        // someone empties it.
        close(fds[1]);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            output->append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    // A program ended by a signal has no exit code and is reported as 128; -1 is kept for a failed
    // pipe, fork or wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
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
    // The server's socket is made in this folder, and Unix socket paths are limited to roughly 100
    // bytes, so the name has to stay short.
    char pattern[] = "/tmp/college-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
        failure = "cannot make a temporary folder";
        return;
    }
    folder = pattern;
    asNobody = geteuid() == 0;
    password = "test-" + RandomText();
    passwordFile = folder + "/password";
    // The temporary stream closes at the end of this statement, so the password is in the file
    // before initdb reads it.
    std::ofstream(passwordFile) << password << "\n";
    if (asNobody) {
        const passwd* nobody = getpwnam("nobody");
        // mkdtemp gives access to the owner alone, so the user that runs the server must own the
        // folder as well as the password file.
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
    // The watchdog outlives a crash of this program: when the pipe closes it stops the server.
    int fds[2];
    if (pipe(fds) != 0) {
        failure = "no pipe for the watchdog";
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[1]);
        char byte;
        // Nothing is ever written to the pipe. The read blocks until the last write end closes,
        // which the kernel also does when the test program crashes.
        while (read(fds[0], &byte, 1) > 0) {
        }
        RunServerTool({Program("pg_ctl"), "-D", folder + "/data", "-m", "immediate", "-w", "stop"});
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        _exit(0);
    }
    close(fds[0]);
    // Without close-on-exec the server and other programs started later would inherit the write
    // end, and the watchdog would never see it close. This must come before Start.
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    watchdogPipe = fds[1];
    watchdogPid = pid;
    if (!Start()) {
        failure = "the PostgreSQL server did not start; see " + folder + "/server.log";
    }
}

PostgresInstance::~PostgresInstance()
{
    if (watchdogPipe >= 0) {
        // Closing the pipe sets off the watchdog, and the wait holds the program until the server
        // is stopped and the folder removed. Without a watchdog, setup ended early and the folder
        // is removed here.
        close(watchdogPipe);
        int status = 0;
        waitpid(watchdogPid, &status, 0);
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
    return Run(command, folder, folder + "/server.log", {}, nullptr);
}

bool PostgresInstance::Start()
{
    // The empty listen_addresses turns TCP off. The three "off" settings give up crash durability
    // for speed, which suits data that is thrown away; a normal Stop and Start still keeps it.
    const std::string options = "-c listen_addresses='' -c unix_socket_directories='" + folder
        + "' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300";
    return RunServerTool({Program("pg_ctl"), "-D", folder + "/data", "-l", folder + "/postgres.log", "-w", "-t", "60",
               "-o", options, "start"})
        == 0;
}

bool PostgresInstance::Stop()
{
    // Fast mode disconnects clients and rolls back their open transactions, so a test that holds a
    // connection does not block the stop.
    return RunServerTool({Program("pg_ctl"), "-D", folder + "/data", "-m", "fast", "-w", "stop"}) == 0;
}

int PostgresInstance::RunClient(const std::vector<std::string>& arguments, std::string* output) const
{
    std::string captured;
    const int code = Run(arguments, folder, folder + "/client.log",
        {"PGPASSWORD=" + password, "PGHOST=" + folder, "PGUSER=college"}, output ? output : &captured);
    return code;
}

std::string PostgresInstance::CreateDatabase()
{
    // The process id and a counter make the name, so process 4321 gets "college_4321_1" and then
    // "college_4321_2". An empty result means createdb failed.
    const std::string name = "college_" + std::to_string(getpid()) + "_" + std::to_string(++databaseCount);
    std::string output;
    if (RunClient({Program("createdb"), "-h", folder, "-U", "college", name}, &output) != 0) {
        return {};
    }
    return Address(name);
}

std::string PostgresInstance::Address(const std::string& database) const
{
    // The host part after "@" is empty on purpose: the `host` parameter carries the folder, and a
    // value starting with "/" is taken as a socket folder.
    return "postgresql://college@/" + database + "?host=" + folder;
}
