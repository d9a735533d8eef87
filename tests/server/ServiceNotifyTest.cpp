// college-server under a service manager's eye: with NOTIFY_SOCKET set it says READY=1
// once it serves and STOPPING=1 when SIGTERM comes, as systemd's Type=notify expects.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::filesystem::path NotifiedServerBinary()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "server" / "college-server";
}

// One datagram from the socket within the time, or nothing.
std::optional<std::string> ReceiveNotice(int fd, int milliseconds)
{
    pollfd ready {fd, POLLIN, 0};
    if (::poll(&ready, 1, milliseconds) != 1) {
        return std::nullopt;
    }
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<size_t>(n));
}

TEST(ServiceNotify, ReadyOnceServingAndStoppingOnSigterm)
{
    const auto folder = std::filesystem::temp_directory_path() / ("college-notify-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string socketPath = (folder / "notify").string();

    const int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string binary = NotifiedServerBinary().string();
    const std::string config = (NotifiedServerBinary().parent_path() / "server-demo.json").string();
    const std::string db = (folder / "college.db").string();
    const std::string out = (folder / "out").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
        const int sink = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(sink, STDOUT_FILENO);
        ::dup2(sink, STDERR_FILENO);
        ::execl(binary.c_str(), binary.c_str(), "--db", db.c_str(), "--port", "0", "--tls-port", "0", "--config",
            config.c_str(), "--data-dir", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    const auto ready = ReceiveNotice(listener, 20000);
    ASSERT_TRUE(ready) << "no notice from the server";
    EXPECT_NE(ready->find("READY=1"), std::string::npos) << *ready;
    EXPECT_NE(ready->find("MAINPID=" + std::to_string(child)), std::string::npos) << *ready;
    // By then it serves: its ports are printed.
    std::ifstream printed(out);
    std::string all((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("READY"), std::string::npos) << all;

    ASSERT_EQ(::kill(child, SIGTERM), 0);
    const auto stopping = ReceiveNotice(listener, 20000);
    ASSERT_TRUE(stopping) << "no notice on SIGTERM";
    EXPECT_NE(stopping->find("STOPPING=1"), std::string::npos) << *stopping;

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(listener);
    std::filesystem::remove_all(folder);
}

} // namespace
