/*
 * Launches a helper program with fork and exec, passes it the number of a pipe and keeps the line
 * it writes there. A positive pid marks a running program: Stop does nothing without one, so a
 * variable set through PointAt is put back only if Start succeeded before.
 */
#include "platform/process/ReportingDaemon.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::string FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry, as in "/bin::/usr/bin", is skipped and not read as the current
        // directory.
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

ReportingDaemon::~ReportingDaemon() { Stop(); }

bool ReportingDaemon::Start(const char* program, const std::vector<std::string>& arguments, const std::string& silence) {
    const std::string path = FindOnPath(program);
    if (path.empty()) {
        error = std::string(program) + " is not on PATH";
        return false;
    }
    int fds[2];
    // No close-on-exec here: the program must inherit the writing end under the very number put
    // into its arguments.
    if (pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Built before the fork: the child only calls what is safe there.
    std::vector<std::string> texts{program};
    for (std::string argument : arguments) {
        if (auto at = argument.find(pipeArgument); at != std::string::npos)
            argument.replace(at, std::strlen(pipeArgument), std::to_string(fds[1]));
        texts.push_back(std::move(argument));
    }
    std::vector<char*> argv;
    // Pointers are taken only once texts is complete, because growing it could move the strings.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(path.c_str(), argv.data());
        // Leaves without running the parent's exit handlers. The pipe closes with the child, so
        // Start sees its end at once and reports silence.
        _exit(127);
    }
    // While the parent held this end, a program that died early would never show as end of file.
    close(fds[1]);
    // The program writes its line once it accepts connections.
    std::string text;
    pollfd waitFor{fds[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos) {
        // The 10 s start anew for each chunk received.
        if (poll(&waitFor, 1, 10000) <= 0) break;
        char buffer[256];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) {
        error = silence;
        Stop();
        return false;
    }
    line = text;
    return true;
}

void ReportingDaemon::PointAt(const char* name, const std::string& value) {
    // Only the first call saves the old value, so pointing the same variable elsewhere later still
    // restores the original.
    if (variable.empty()) {
        variable = name;
        if (const char* old = std::getenv(name)) {
            hadValue = true;
            previousValue = old;
        }
    }
    setenv(name, value.c_str(), 1);
}

void ReportingDaemon::Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    line.clear();
    if (!variable.empty()) {
        if (hadValue)
            setenv(variable.c_str(), previousValue.c_str(), 1);
        else
            unsetenv(variable.c_str());
        variable.clear();
        hadValue = false;
    }
}
