#include "shell/accessibility/MainContextWatcher.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

MainContextWatcher::MainContextWatcher(GMainContext* context, std::function<void()> wake)
    : context(context), wake(std::move(wake)) {
    if (pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    thread = std::thread([this] { Run(); });
}

MainContextWatcher::~MainContextWatcher() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    armed.notify_one();
    Interrupt();
    if (thread.joinable()) thread.join();
    for (int fd : interruptPipe)
        if (fd >= 0) close(fd);
}

void MainContextWatcher::Interrupt() {
    char byte = 1;
    if (interruptPipe[1] >= 0) (void)!write(interruptPipe[1], &byte, 1);
}

void MainContextWatcher::Rearm() {
    if (!Running() || !g_main_context_acquire(context)) return;
    gint priority = 0;
    // A source ready now (a message already read, an idle) needs no poll: wake at once.
    bool ready = g_main_context_prepare(context, &priority);
    gint timeout = -1;
    queried.resize(std::max<std::size_t>(queried.size(), 8));
    gint n = g_main_context_query(context, priority, &timeout, queried.data(), static_cast<gint>(queried.size()));
    if (static_cast<std::size_t>(n) > queried.size()) {
        queried.resize(static_cast<std::size_t>(n));
        n = g_main_context_query(context, priority, &timeout, queried.data(), n);
    }
    for (gint i = 0; i < n; ++i) queried[static_cast<std::size_t>(i)].revents = 0;
    // Close the cycle without dispatching: the next pump runs whatever is due.
    ready = g_main_context_check(context, priority, queried.data(), n) || ready;
    g_main_context_release(context);
    {
        std::lock_guard lock(mutex);
        watched.clear();
        for (gint i = 0; i < n; ++i)
            watched.push_back({queried[static_cast<std::size_t>(i)].fd, static_cast<short>(queried[static_cast<std::size_t>(i)].events), 0});
        timeoutMs = ready ? 0 : timeout;
        pending = true;
    }
    armed.notify_one();
    Interrupt();
}

void MainContextWatcher::Run() {
    std::vector<pollfd> fds;
    int timeout = -1;
    bool haveSet = false;
    while (true) {
        {
            std::unique_lock lock(mutex);
            if (!haveSet) armed.wait(lock, [this] { return pending || stopping; });
            if (stopping) return;
            if (pending) {
                pending = false;
                fds = watched;
                fds.push_back({interruptPipe[0], POLLIN, 0});
                timeout = timeoutMs;
                haveSet = true;
            }
        }
        // Interrupts sent before the set was taken are spent.
        char drain[64];
        while (read(interruptPipe[0], drain, sizeof drain) > 0) {}
        for (pollfd& p : fds) p.revents = 0;
        int got;
        do got = poll(fds.data(), fds.size(), timeout);
        while (got < 0 && errno == EINTR);
        bool interrupted = got > 0 && (fds.back().revents & POLLIN);
        // Interrupted with nothing ready: a newer set is waiting, or this one still holds.
        if (interrupted && got == 1) continue;
        signaled.store(true, std::memory_order_release);
        wake();
        // The frame thread pumps and hands over the set it leaves.
        haveSet = false;
    }
}
