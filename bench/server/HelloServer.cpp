// The floor of the server's list routes: cpp-httplib answering every GET with one
// fixed body read from a file (sent as it is, with the content encoding given), on
// 127.0.0.1. Prints "PORT n" and "READY", then serves until it is killed.
// Usage: hello_server BODY_FILE CONTENT_TYPE [CONTENT_ENCODING]

#include <httplib.h>

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: hello_server BODY_FILE CONTENT_TYPE [CONTENT_ENCODING]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    const std::string text = body.str(), type = argv[2], encoding = argc == 4 ? argv[3] : "";
    httplib::Server server;
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    server.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        if (!encoding.empty()) response.set_header("Content-Encoding", encoding);
        response.set_content(text, type);
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::cout << "PORT " << port << "\nREADY" << std::endl;
    server.listen_after_bind();
    return 0;
}
