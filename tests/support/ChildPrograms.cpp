#include "tests/support/ChildPrograms.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

int RunProgram(const ProgramRun& run)
{
    int fds[2] = {-1, -1};
    if (run.output && pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (!run.workFolder.empty() && chdir(run.workFolder.c_str()) != 0) {
            _exit(126);
        }
        int target = -1;
        if (run.output) {
            target = fds[1];
            close(fds[0]);
        } else {
            target = open(run.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        }
        if (target >= 0) {
            dup2(target, STDOUT_FILENO);
            dup2(target, STDERR_FILENO);
        }
        const int in = open(run.stdinPath.c_str(), O_RDONLY);
        dup2(in, STDIN_FILENO);
        for (const auto& variable : run.environment) {
            putenv(const_cast<char*>(variable.c_str()));
        }
        std::vector<char*> argv;
        for (const auto& argument : run.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (run.output) {
        close(fds[1]);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            run.output->append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool Watchdog::Start(const std::string& folder, std::function<void()> cleanUp)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[1]);
        char byte;
        while (read(fds[0], &byte, 1) > 0) {
        }
        cleanUp();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        _exit(0);
    }
    close(fds[0]);
    if (child < 0) {
        close(fds[1]);
        return false;
    }
    // Programs this one starts later must not hold the pipe open.
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    pipeEnd = fds[1];
    pid = child;
    return true;
}

void Watchdog::Finish()
{
    if (pipeEnd < 0) {
        return;
    }
    close(pipeEnd);
    pipeEnd = -1;
    int status = 0;
    waitpid(pid, &status, 0);
}
