// Provider tokens in the desktop's Secret Service: a private session bus with
// gnome-keyring's secrets component, unlocked, both ended when the test ends.

#include "platform/services/oauth/TokenVault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Starts a program with the given text as its standard input and both outputs appended to the log.
// The caller owns the returned pid and must pass it to End; -1 means that no process was started.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& input, const std::string& log)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], STDIN_FILENO);
        // The child has to drop its copy of the write end, or its own standard input would never
        // reach the end of the file.
        close(fds[1]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        // execvp needs a null pointer after the last argument. The pointers refer to the strings
        // in argv, which live until the program is replaced.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves without running the exit handlers and
        // buffer flushes copied from the test process.
        _exit(127);
    }
    close(fds[0]);
    if (!input.empty()) {
        [[maybe_unused]] auto written = write(fds[1], input.data(), input.size());
    }
    // Closing the write end marks the end of the input; with an empty input the child sees it at
    // once.
    close(fds[1]);
    return pid;
}

void End(pid_t pid)
{
    // A pid of -1 marks a process that was not started. Passing it on would be harmful, since kill
    // with -1 signals every process the user may signal, and with 0 the whole process group.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone before the caller goes on, for example to
    // delete its folder.
    waitpid(pid, &status, 0);
}

class SecretServiceVaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/gnome-keyring-daemon", X_OK) != 0 || access("/usr/bin/dbus-daemon", X_OK) != 0) {
            GTEST_FAIL() << "gnome-keyring and dbus are needed (./run setup installs them)";
        }
        folder = std::filesystem::temp_directory_path() / ("college-keyring-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string socket = (folder / "bus").string();
        // With --nofork the daemon keeps the pid that Spawn returned, so End reaches the right
        // process.
        bus = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}, "",
            (folder / "dbus.log").string());
        // Waits up to 200 times 10 ms, about two seconds, for the socket to appear.
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(std::filesystem::exists(socket)) << "no private session bus";
        // The old values are kept before being overwritten, with nullopt for an unset variable, so
        // that TearDown can tell unset from empty.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // The environment must be changed before the keyring starts, because the child inherits
        // it. The vault under test runs in this process and finds the private bus the same way.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        // With --unlock the daemon reads the password from standard input up to its end, which
        // Spawn provides by closing the pipe.
        keyring = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, "test-password",
            (folder / "keyring.log").string());
        // The service is there once it owns its name on the bus.
        for (int i = 0; i < 300; ++i) {
            // The exit status of the pipeline is that of grep, so 0 means the bus answered true.
            // Up to 300 tries with 20 ms pauses allow at least six seconds.
            if (std::system("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                            "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true")
                == 0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        GTEST_FAIL() << "gnome-keyring did not come up on the private bus";
    }
    void TearDown() override
    {
        // The keyring is a client of the bus, so it ends first. TearDown also runs after a failed
        // SetUp; pids still at -1 and an empty saved list then make these steps do nothing.
        End(keyring);
        End(bus);
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    pid_t bus = -1;
    pid_t keyring = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace

TEST_F(SecretServiceVaultTest, TokensGoToTheSecretServiceAndNeverToAFile)
{
    const auto data = folder / "app-data";
    auto vault = OpenTokenVault(data.string());
    ASSERT_STREQ(vault->Kind(), "secret-service");
    OAuthTokens tokens;
    tokens.accessToken = "access-in-keyring";
    tokens.refreshToken = "refresh-in-keyring";
    tokens.subject = "sub-1";
    ASSERT_TRUE(vault->Save("facebook", tokens));

    // A second vault on the same folder shows that the tokens come from the service and not from
    // the memory of the first.
    auto again = OpenTokenVault(data.string());
    auto loaded = again->Load("facebook");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accessToken, "access-in-keyring");
    EXPECT_EQ(loaded->refreshToken, "refresh-in-keyring");
    EXPECT_FALSE(again->Load("google"));
    EXPECT_FALSE(std::filesystem::exists(data / FileTokenVault::fileName));
    again->Erase("facebook");
    // Erased through one vault and looked up through the other, so neither may answer from a copy
    // of its own.
    EXPECT_FALSE(vault->Load("facebook"));

    // Without the service the private file takes over.
    End(keyring);
    // The process is already reaped. Resetting the pid keeps TearDown from signalling a number the
    // system may have given to another process.
    keyring = -1;
    // The kind of vault is settled when it is opened, so a new one has to be opened to see the
    // change.
    EXPECT_STREQ(OpenTokenVault(data.string())->Kind(), "file");
}
