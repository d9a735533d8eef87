/*
 * Runs one program to completion and returns its captured output together with how it ended. Run
 * checks the texts, opens two pipes, spawns the child, drains both pipes and only then waits for
 * it, because waiting first could hang on a child blocked by a full pipe. Descriptors close
 * themselves, so each early return releases what was opened so far. Problems travel as error text,
 * and the outcome counts as failed until a wait status shows an exit or a signal.
 */
#include "platform/process/PosixProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string ErrnoText(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Owns one file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : fd(fd)
    {
    }
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Closes what it held, then takes over the number; the source is set to -1 so that its
    // destructor does not close the same descriptor again.
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        Close();
        fd = other.fd;
        other.fd = -1;
        return *this;
    }

    int Get() const { return fd; }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    // -1 means nothing is owned. Close returns to it, which makes a second Close harmless and lets
    // Drain test whether a stream is still open.
    int fd = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

bool OpenPipe(Pipe& pipe, std::string& error)
{
    int fds[2];
    // Close-on-exec makes the child lose these numbers at exec; it keeps only the dup2 copies on 1
    // and 2, which do not inherit the flag. Otherwise a stray writing end could hold off the end
    // of the stream.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = ErrnoText("pipe", errno);
        return false;
    }
    pipe.read = Descriptor(fds[0]);
    pipe.write = Descriptor(fds[1]);
#ifdef F_SETPIPE_SZ
    // Larger pipes mean fewer wake-ups when a child prints a lot; refused sizes are harmless.
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
#endif
    return true;
}

// Owns the two settings objects for one spawn. Their init and destroy calls must pair up, hence no
// copying.
class SpawnSettings {
public:
    SpawnSettings()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // Gives 0 or an error number: the posix_spawn family returns its errors directly instead of
    // through errno.
    int Prepare(int outFd, int errFd)
    {
        if (int e = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
            return e;
        if (int e = posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO))
            return e;
        if (int e = posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO))
            return e;
        // The child starts with no blocked signals and with the usual signals at their
        // defaults, whatever this process ignores (SIGPIPE above all).
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : { SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM })
            sigaddset(&defaults, sig);
        if (int e = posix_spawnattr_setsigmask(&attributes, &none))
            return e;
        if (int e = posix_spawnattr_setsigdefault(&attributes, &defaults))
            return e;
        // The mask and the default set stored above take effect only when these flags ask for
        // them.
        return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// What one stream printed, in blocks that never move: growing one string as the bytes come
// would copy them again at every doubling.
class CapturedStream {
public:
    static constexpr std::size_t blockSize = 1 << 20;

    // Must be called before SpaceSize: it opens a new block when there is none or the last is
    // full. Without that the room would be 0, and a read of 0 bytes looks like the end of the
    // stream.
    char* Space()
    {
        if (blocks.empty() || lastUsed == blockSize) {
            // Left uninitialised, since zeroing a megabyte that read is about to fill would be
            // wasted work.
            blocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
            lastUsed = 0;
        }
        return blocks.back().get() + lastUsed;
    }
    std::size_t SpaceSize() const { return blocks.empty() ? 0 : blockSize - lastUsed; }
    void Commit(std::size_t count)
    {
        lastUsed += count;
        total += count;
    }
    std::size_t Size() const { return total; }
    void AppendTo(std::string& text) const
    {
        // Only the last block can be partly filled. For 1500000 bytes the first gives 1048576 and
        // the second 451424.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            text.append(blocks[i].get(), i + 1 == blocks.size() ? lastUsed : blockSize);
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t lastUsed = 0;
    std::size_t total = 0;
};

// Reads whatever one pipe holds now. False at its end or on an error (error set).
bool ReadAvailable(int fd, CapturedStream& into, std::string& error)
{
    for (;;) {
        char* space = into.Space();
        const std::size_t room = into.SpaceSize();
        ssize_t got = ::read(fd, space, room);
        if (got > 0) {
            into.Commit(static_cast<std::size_t>(got));
            // A short read means the pipe was emptied, so going back to poll saves a read that
            // would find nothing. A full read may have left more behind.
            if (static_cast<std::size_t>(got) < room)
                return true;
            continue;
        }
        // All writing ends are closed. The error stays empty, which is how Drain tells a normal
        // end from a failure.
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        error = ErrnoText("read", errno);
        return false;
    }
}

// Drains both pipes to their ends; false with `error` set when reading fails.
bool Drain(Descriptor& out, Descriptor& err, CapturedStream (&streams)[2], std::string& error)
{
    // ReadAvailable reads again after filling a block; on a blocking descriptor that could stall
    // here while the other pipe fills up.
    for (Descriptor* d : { &out, &err })
        ::fcntl(d->Get(), F_SETFL, ::fcntl(d->Get(), F_GETFL) | O_NONBLOCK);
    Descriptor* sources[2] = { &out, &err };
    while (out.Get() >= 0 || err.Get() >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        // Maps a packed poll entry back to its stream: once standard output has ended, fds[0] is
        // standard error and which[0] is 1.
        int which[2];
        for (int i = 0; i < 2; ++i) {
            if (sources[i]->Get() >= 0) {
                fds[count] = { sources[i]->Get(), POLLIN, 0 };
                which[count++] = i;
            }
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            error = ErrnoText("poll", errno);
            return false;
        }
        for (nfds_t k = 0; k < count; ++k) {
            // Any event counts, not just POLLIN: a hang-up may come alone, and the read then
            // reports the end.
            if (fds[k].revents == 0)
                continue;
            int i = which[k];
            if (!ReadAvailable(sources[i]->Get(), streams[i], error)) {
                // Closing drops the stream from the next poll, and the outer loop ends when both
                // are closed.
                sources[i]->Close();
                if (!error.empty())
                    return false;
            }
        }
    }
    return true;
}

// C strings stop at the first NUL, so such a text would reach the system silently cut short.
bool HoldsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

} // namespace

ProcessOutcome PosixProcessRunner::Run(const std::string& program, const std::vector<std::string>& arguments)
{
    ProcessOutcome outcome;
    if (program.empty() || HoldsNul(program)) {
        outcome.error = "no program name";
        return outcome;
    }
    // The pointers borrow from program and arguments, which outlive the spawn. Two extra places
    // hold the program name and the closing null.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        if (HoldsNul(argument)) {
            outcome.error = "an argument holds a NUL character";
            return outcome;
        }
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    Pipe out, err;
    if (!OpenPipe(out, outcome.error) || !OpenPipe(err, outcome.error))
        return outcome;
    SpawnSettings settings;
    if (int e = settings.Prepare(out.write.Get(), err.write.Get())) {
        outcome.error = ErrnoText("posix_spawn settings", e);
        return outcome;
    }
    pid_t pid = -1;
    if (int e = ::posix_spawnp(&pid, program.c_str(), &settings.actions, &settings.attributes, argv.data(), environ)) {
        outcome.error = ErrnoText(("cannot start " + program).c_str(), e);
        return outcome;
    }
    // Only the child keeps the writing ends, so the pipes end when it (and its heirs) close them.
    out.write.Close();
    err.write.Close();

    std::string readError;
    CapturedStream streams[2];
    bool drained = Drain(out.read, err.read, streams, readError);
    // Closing first lets a child still writing get SIGPIPE instead of blocking the wait.
    out.read.Close();
    err.read.Close();

    outcome.output.reserve(streams[0].Size() + streams[1].Size());
    streams[0].AppendTo(outcome.output);
    streams[1].AppendTo(outcome.output);
    outcome.standardOutputSize = streams[0].Size();

    int status = 0;
    pid_t waited;
    // The child is waited for even after a failed drain, so that it does not remain a zombie; the
    // read error is then reported instead of its status.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (!drained) {
        outcome.error = readError;
        return outcome;
    }
    if (waited < 0) {
        outcome.error = ErrnoText("waitpid", errno);
        return outcome;
    }
    if (WIFEXITED(status)) {
        outcome.ending = ProcessOutcome::Ending::exited;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.ending = ProcessOutcome::Ending::signalled;
        outcome.signal = WTERMSIG(status);
    } else {
        outcome.error = "unexpected wait status " + std::to_string(status);
    }
    return outcome;
}

std::optional<std::string> PosixProcessRunner::EnvironmentVariable(const std::string& name) const
{
    if (name.empty() || name.find('=') != std::string::npos || HoldsNul(name))
        return std::nullopt;
    // A variable that is set but empty gives an empty text, not none.
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}
