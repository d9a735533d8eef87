#include "platform/services/oauth/BrowserLauncher.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

BrowserLauncher::~BrowserLauncher()
{
    if (pid > 0) {
        // A browser outlives the sign-in; someone still reaps it.
        std::thread([child = pid] {
            int status = 0;
            waitpid(child, &status, 0);
        }).detach();
    }
}

bool BrowserLauncher::Launch(const std::string& command, const std::string& url, std::string* why)
{
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    if (words.empty()) {
        *why = "no browser command";
        return false;
    }
    words.push_back(url);
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid = -1;
        *why = "cannot start the browser command: " + std::string(std::strerror(error));
        return false;
    }
    return true;
}

bool BrowserLauncher::Ended(int* exitCode)
{
    if (pid <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        return false;
    }
    pid = -1;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
