#pragma once

// Opens a non-blocking listening TCP socket on a host and port (0: any free port).

#include <string>

struct ListeningSocket {
    int fd = -1;
    int port = 0;
    std::string error;

    static ListeningSocket Open(const std::string& host, int port);
};
