#pragma once

// The operator's subcommands run as the real college-server program against a real
// database of either backend: a SQLite file or a database on the test program's
// PostgreSQL server. Each case gets a fresh database holding the demo seed.

#include "server/store/Database.h"
#include "tests/support/PostgresInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

enum class Backend { sqlite, postgres };

inline const char* BackendName(Backend backend)
{
    return backend == Backend::sqlite ? "sqlite" : "postgres";
}

// Where a run's error output goes: a file, or a pipe of one page that the test
// leaves unread until Release, so the program stops once it has written that much.
enum class ErrorOutput { file, held };

// A college-server run: started with arguments, its output in files.
class Command {
public:
    static std::filesystem::path Binary()
    {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "server" / "college-server";
    }

    Command(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
        ErrorOutput errors = ErrorOutput::file)
    {
        static int counter = 0;
        const std::string name = "run" + std::to_string(counter++);
        outPath = folder / (name + ".out");
        errPath = folder / (name + ".err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int ends[2] = {-1, -1};
        if (errors == ErrorOutput::held && pipe2(ends, O_CLOEXEC) == 0) {
            fcntl(ends[0], F_SETPIPE_SZ, 4096);
            errPipe = ends[0];
            posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        const std::string binary = Binary().string();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (ends[1] >= 0) {
            ::close(ends[1]);
        }
    }

    ~Command()
    {
        if (pid > 0 && status < 0) {
            kill(pid, SIGKILL);
            Wait();
        }
        Release();
        if (drain.joinable()) {
            drain.join();
        }
        if (errPipe >= 0) {
            ::close(errPipe);
        }
    }

    // The exit status, or 128 + the signal that ended it; -1 when it ran past the deadline.
    int Wait(int seconds = 120)
    {
        if (status >= 0 || pid <= 0) {
            return status;
        }
        // Looks at least once, so Wait(0) tells whether it has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int raw = 0;
        while (true) {
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(seconds == 0 ? 0 : 5));
        }
    }

    // Waits until the program's error output holds `text`; false if it ends or 60 s pass first.
    bool WaitForError(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Err().find(text) != std::string::npos) {
                return true;
            }
            int raw = 0;
            if (status < 0 && waitpid(pid, &raw, WNOHANG) == pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return Err().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // With its error output held: waits until the program has filled the pipe to
    // within a line of its end, so it can write at most one more piece before it
    // stops. False if it ends or 60 s pass first.
    bool WaitUntilHeld()
    {
        int capacity = fcntl(errPipe, F_GETPIPE_SZ);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (errPipe >= 0 && std::chrono::steady_clock::now() < deadline) {
            int queued = 0;
            if (ioctl(errPipe, FIONREAD, &queued) == 0 && queued >= capacity - 512) {
                return true;
            }
            if (Wait(0) >= 0) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Reads the held error output from now on, so the program goes on.
    void Release()
    {
        if (errPipe < 0 || drain.joinable()) {
            return;
        }
        drain = std::thread([this] {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(errPipe, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
                std::lock_guard lock(drainedMutex);
                drained.append(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0)));
            }
        });
    }

    void Kill() const { kill(pid, SIGKILL); }

    std::string Out() const { return Read(outPath); }
    // The error output; of a held one, what was read since Release.
    std::string Err() const
    {
        if (errPipe >= 0) {
            std::lock_guard lock(drainedMutex);
            return drained;
        }
        return Read(errPath);
    }

private:
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    pid_t pid = -1;
    int status = -1;
    std::filesystem::path outPath;
    std::filesystem::path errPath;
    int errPipe = -1;
    std::thread drain;
    mutable std::mutex drainedMutex;
    std::string drained;
};

struct Ran {
    int status;
    std::string out;
    std::string err;
};

class OperatorFixture {
public:
    explicit OperatorFixture(Backend backend)
        : backend(backend)
    {
        static int counter = 0;
        folder = std::filesystem::temp_directory_path()
            / ("college-operator-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Database::Settings settings;
        if (backend == Backend::sqlite) {
            settings.address = (folder / "college.db").string();
        } else {
            auto& postgres = PostgresInstance::Shared();
            if (postgres.Failure()) {
                ADD_FAILURE() << *postgres.Failure();
                return;
            }
            settings.address = postgres.CreateDatabase();
            settings.password = postgres.Password();
        }
        address = settings.address;
        database = std::make_unique<Database>(settings);
        if (auto failure = database->Open()) {
            ADD_FAILURE() << *failure;
        }
    }

    ~OperatorFixture()
    {
        database.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Closes the database and opens it again, as a server starting on it would (migrations
    // run then); what Open reports, if it failed.
    std::optional<std::string> Reopen()
    {
        database.reset();
        Database::Settings settings;
        settings.address = address;
        if (backend == Backend::postgres) {
            settings.password = PostgresInstance::Shared().Password();
        }
        database = std::make_unique<Database>(settings);
        return database->Open();
    }

    // The options that name this case's database.
    std::vector<std::string> DatabaseArguments() const
    {
        std::vector<std::string> arguments = {"--db", address};
        if (backend == Backend::postgres) {
            arguments.push_back("--db-password-file");
            arguments.push_back(PostgresInstance::Shared().PasswordFile());
        }
        return arguments;
    }

    std::unique_ptr<Command> Start(std::vector<std::string> arguments, ErrorOutput errors = ErrorOutput::file) const
    {
        for (const auto& argument : DatabaseArguments()) {
            arguments.push_back(argument);
        }
        return std::make_unique<Command>(arguments, folder, errors);
    }

    Ran Run(const std::vector<std::string>& arguments) const
    {
        auto command = Start(arguments);
        const int status = command->Wait();
        return {status, command->Out(), command->Err()};
    }

    // The catalogue as `catalogue export` writes it.
    std::string Export() const
    {
        auto ran = Run({"catalogue", "export"});
        EXPECT_EQ(ran.status, 0) << ran.err;
        return ran.out;
    }

    std::filesystem::path Write(const std::string& name, const std::string& content) const
    {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    int64_t Number(const std::string& sql)
    {
        auto connection = database->Acquire();
        auto statement = connection->Prepare(sql);
        return statement.Step() ? statement.Int(0) : -1;
    }

    void Exec(const std::string& sql)
    {
        auto connection = database->Acquire();
        connection->Exec(sql);
    }

    Backend backend;
    std::filesystem::path folder;
    std::string address;
    std::unique_ptr<Database> database;
};

inline const std::vector<Backend> bothBackends = {Backend::sqlite, Backend::postgres};
