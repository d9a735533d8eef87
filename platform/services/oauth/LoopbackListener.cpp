#include "platform/services/oauth/LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t maxRequestHead = 8192;
constexpr std::size_t maxClients = 16;

const char* const donePage = "<!DOCTYPE html><html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
                             "<title>الكلية</title></head><body><p>تم تسجيل الدخول، يمكنك إغلاق هذه الصفحة والعودة إلى التطبيق.</p>"
                             "</body></html>";
const char* const refusedPage = "<!DOCTYPE html><html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
                                "<title>الكلية</title></head><body><p>لم يكتمل تسجيل الدخول، عد إلى التطبيق وحاول مرة اخرى.</p>"
                                "</body></html>";

struct Client {
    int fd = -1;
    std::string head;
    std::chrono::steady_clock::time_point deadline;
};

void Answer(int fd, const char* status, const char* body)
{
    std::string reply = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/html; charset=utf-8\r\n"
        + "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " + std::to_string(std::strlen(body))
        + "\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0
            && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

using Verdict = LoopbackListener::Verdict;

Verdict LoopbackListener::Judge(const std::string& head, Redirect* redirect, const char** status)
{
    const std::size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (head.size() >= maxRequestHead) {
            *status = "431 Request Header Fields Too Large";
            return Verdict::refused;
        }
        // A request line that is already wrong need not wait for the rest.
        const std::size_t lineEnd = head.find("\r\n");
        if (lineEnd == std::string::npos && head.size() >= 4 && head.compare(0, 4, "GET ") != 0) {
            *status = "400 Bad Request";
            return Verdict::refused;
        }
        return Verdict::incomplete;
    }
    const std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    if (firstSpace == std::string::npos || lastSpace == firstSpace || line.compare(lastSpace + 1, 7, "HTTP/1.") != 0) {
        *status = "400 Bad Request";
        return Verdict::refused;
    }
    const std::string method = line.substr(0, firstSpace);
    const std::string target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    if (method != "GET") {
        *status = "405 Method Not Allowed";
        return Verdict::refused;
    }
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    if (path != LoopbackListener::callbackPath || question == std::string::npos) {
        *status = "404 Not Found";
        return Verdict::refused;
    }
    *redirect = LoopbackListener::ParseQuery(target.substr(question + 1));
    return Verdict::redirect;
}

LoopbackListener::~LoopbackListener() { Close(); }

void LoopbackListener::Close()
{
    if (listenFd >= 0) {
        close(listenFd);
        listenFd = -1;
    }
}

bool LoopbackListener::Bind(int wantedPort, std::string* why)
{
    Close();
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) {
        *why = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(wantedPort));
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listenFd, 8) != 0) {
        *why = "cannot listen on 127.0.0.1:" + std::to_string(wantedPort) + ": " + std::strerror(errno);
        Close();
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return true;
}

std::string LoopbackListener::RedirectUri() const
{
    return "http://127.0.0.1:" + std::to_string(port) + callbackPath;
}

LoopbackListener::Redirect LoopbackListener::ParseQuery(const std::string& query)
{
    Redirect redirect;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            std::string name = Decode(pair.substr(0, equals));
            std::string value = equals == std::string::npos ? std::string() : Decode(pair.substr(equals + 1));
            if (!redirect.query.emplace(std::move(name), std::move(value)).second) {
                redirect.duplicated = true;
            }
        }
        start = end + 1;
    }
    return redirect;
}

LoopbackListener::End LoopbackListener::Wait(std::chrono::steady_clock::time_point deadline,
    const std::function<bool()>& keepWaiting, Redirect* redirect, const std::string& expectedState)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Client> clients;
    auto drop = [&](std::size_t i) {
        close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    auto finish = [&](End end) {
        for (auto& client : clients) {
            close(client.fd);
        }
        Close();
        return end;
    };
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return finish(End::timedOut);
        }
        if (keepWaiting && !keepWaiting()) {
            return finish(End::stopped);
        }
        std::vector<pollfd> fds;
        fds.push_back({listenFd, POLLIN, 0});
        for (const auto& client : clients) {
            fds.push_back({client.fd, POLLIN, 0});
        }
        poll(fds.data(), fds.size(), 100);
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                if (clients.size() >= maxClients) {
                    close(fd);
                } else {
                    clients.push_back({fd, {}, Clock::now() + requestTime});
                }
            }
        }
        for (std::size_t i = clients.size(); i-- > 0;) {
            Client& client = clients[i];
            const std::size_t polled = i + 1;
            const bool readable = polled < fds.size() && fds[polled].fd == client.fd && (fds[polled].revents & (POLLIN | POLLHUP | POLLERR));
            if (readable) {
                char buffer[2048];
                const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    drop(i);
                    continue;
                }
                client.head.append(buffer, static_cast<std::size_t>(n));
            }
            const char* status = nullptr;
            Redirect found;
            const Verdict verdict = Judge(client.head, &found, &status);
            if (verdict == Verdict::redirect) {
                const auto state = found.query.find("state");
                const bool stateOk = expectedState.empty() || (state != found.query.end() && state->second == expectedState);
                const bool signedIn = found.query.count("code") && !found.query.count("error") && stateOk && !found.duplicated;
                const bool answered = found.query.count("code") || found.query.count("error");
                Answer(client.fd, answered ? "200 OK" : "400 Bad Request", signedIn ? donePage : refusedPage);
                *redirect = std::move(found);
                return finish(End::redirect);
            }
            if (verdict == Verdict::refused) {
                Answer(client.fd, status, refusedPage);
                drop(i);
                continue;
            }
            if (Clock::now() >= client.deadline) {
                // A slow client holds nothing: it is cut off and the listener waits on.
                drop(i);
            }
        }
    }
}
