#include "shell/accessibility/PrivateSessionBus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

constexpr const char* busLauncherService = "/usr/share/dbus-1/services/org.a11y.Bus.service";
}

PrivateSessionBus::~PrivateSessionBus() { Stop(); }

bool PrivateSessionBus::IsInstalled(std::string* missing) {
    if (FindOnPath("dbus-daemon").empty()) {
        if (missing) *missing = "dbus-daemon is not on PATH (./run setup installs dbus)";
        return false;
    }
    if (access(busLauncherService, R_OK) != 0) {
        if (missing) *missing = "at-spi-bus-launcher is not installed (./run setup installs at-spi2-core)";
        return false;
    }
    return true;
}

bool PrivateSessionBus::Start() {
    std::string program = FindOnPath("dbus-daemon");
    if (program.empty()) {
        error = "dbus-daemon is not on PATH";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::string printAddress = "--print-address=" + std::to_string(fds[1]);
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
        execl(program.c_str(), "dbus-daemon", "--session", "--nofork", "--nosyslog", printAddress.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The daemon writes its address once it accepts connections.
    std::string text;
    pollfd waitFor{fds[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos) {
        if (poll(&waitFor, 1, 10000) <= 0) break;
        char buffer[256];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) {
        error = "dbus-daemon did not report an address";
        Stop();
        return false;
    }
    address = text;
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadAddress = true;
        previousAddress = old;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

void PrivateSessionBus::Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    if (!address.empty()) {
        if (hadAddress)
            setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        address.clear();
    }
}
