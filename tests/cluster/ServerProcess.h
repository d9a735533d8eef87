/*
 * Forks and execs the server, then holds the pid and the read end of a stdout pipe until
 * destruction. The constructor blocks while it collects the server's startup lines, so the ports
 * and certificate can be read as soon as it returns. Callers check Ready() first, since a failed
 * start leaves the fields at their defaults. Signal() followed by Wait() gives an orderly stop and
 * an exit code; the destructor kills and reaps whatever was not waited for.
 */
#pragma once

// A college-server program run as a child process for the tests: started
// with its own arguments, ready once it prints READY, stopped by a signal.
// Its stderr (the server's log) goes to a file that tests read.

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ServerProcess {
public:
    static std::filesystem::path Binary()
    {
        // The test program sits in build/<preset>/tests; the server in build/<preset>/server.
        return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "server" / "college-server";
    }

    // Starts the server; Ready() tells whether it printed READY within 20 seconds.
    ServerProcess(const std::vector<std::string>& arguments, const std::filesystem::path& logPath)
        : logPath(logPath)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string binary = Binary().string();
        pid = fork();
        if (pid == 0) {
            // In the child, stdout becomes the pipe and stderr the log file. The original pipe
            // descriptors are closed afterwards, as the duplicates live on through exec.
            dup2(fds[1], STDOUT_FILENO);
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(binary.c_str()));
            for (const auto& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            // execv finds the end of the argument list by this null pointer.
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // copied from the test process.
            _exit(127);
        }
        // The parent must drop its write end, or read() would not report end of file when the
        // child dies early.
        close(fds[1]);
        output = fds[0];
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The search covers all text so far, so a READY split between two reads is still found.
        while (std::chrono::steady_clock::now() < deadline && text.find("READY\n") == std::string::npos) {
            pollfd p {output, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t got = read(output, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
        std::istringstream lines(text);
        std::string name;
        // Reads name and value pairs: "PORT 5000" sets port to 5000. Other words, READY among
        // them, are passed over.
        while (lines >> name) {
            if (name == "PORT") {
                lines >> port;
            } else if (name == "TLS_PORT") {
                lines >> tlsPort;
            } else if (name == "CERT") {
                lines >> certificate;
            }
        }
        ready = text.find("READY\n") != std::string::npos && port > 0;
    }

    ~ServerProcess()
    {
        // An exitCode of 0 or more means the child is already reaped, and its pid may belong to
        // another process by then.
        if (pid > 0 && exitCode < 0) {
            Signal(SIGKILL);
            Wait();
        }
        if (output >= 0) {
            close(output);
        }
    }

    bool Ready() const { return ready; }
    int Port() const { return port; }
    int TlsPort() const { return tlsPort; }
    const std::string& Certificate() const { return certificate; }

    void Signal(int signal) const
    {
        // pid stays -1 without a child, and kill(-1) would signal every process this user may
        // signal.
        if (pid > 0) {
            kill(pid, signal);
        }
    }

    // The exit status (128 + signal for a killed process), waiting up to 20 seconds; -1 when still running.
    int Wait()
    {
        if (exitCode >= 0 || pid <= 0) {
            return exitCode;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // WNOHANG keeps the deadline in force. The result is stored because a child can be
            // reaped only once; SIGKILL gives 128 + 9 = 137.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exitCode;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    std::string Log() const
    {
        std::ifstream file(logPath);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    httplib::Client Client() const
    {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(20);
        return client;
    }

private:
    std::filesystem::path logPath;
    pid_t pid = -1;
    int output = -1;
    int port = 0;
    int tlsPort = 0;
    std::string certificate;
    bool ready = false;
    int exitCode = -1;
};
