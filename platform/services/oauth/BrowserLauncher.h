#pragma once

// Hands an address to the system browser: the configured command (words split at
// spaces, no shell) with the address as its last argument.

#include <string>
#include <sys/types.h>

class BrowserLauncher {
public:
    ~BrowserLauncher();
    bool Launch(const std::string& command, const std::string& url, std::string* why);
    // Whether the program ended, and then with which exit code (-1: killed by a signal).
    bool Ended(int* exitCode);

private:
    pid_t pid = -1;
};
