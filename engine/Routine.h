/*
 * Defines the coroutine type and the things it can wait for. An awaitable only writes a wait kind
 * and its data, such as a wake time or a condition, into the coroutine's promise; nothing here
 * resumes it. Whoever took the handle with Release reads that record, compares it with the clock
 * and resumes the coroutine when due. Future uses the same condition wait, so a reply is polled
 * for rather than pushed.
 */
#pragma once
// Timed routines as C++20 coroutines, run by the engine on the frame thread:
//
//   Routine ImageLoader::DownloadImage(...) {
//       co_await WaitSeconds(2);
//       auto reply = co_await future;
//   }
//
// A routine runs at once when started, up to its first wait.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

enum class RoutineWait { none, seconds, secondsRealtime, nextFrame, endOfFrame, until };

class Routine {
public:
    struct promise_type {
        RoutineWait wait = RoutineWait::none;
        // Measured on the scaled or the unscaled clock, depending on the wait kind.
        double wakeTime = 0;
        std::uint64_t suspendedFrame = 0;
        std::function<bool()> until;
        std::exception_ptr failure;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        // The body doesn't run on creation, so a runner can register the routine before its first
        // step.
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Staying suspended at the end keeps the frame alive, so done() and the stored failure can
        // still be read. In return, the frame has to be destroyed explicitly.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // Keeps the exception for whoever resumed the routine, instead of letting it escape from
        // resume().
        void unhandled_exception() { failure = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    // The frame has a single owner: the old one is destroyed before the new one is taken, and the
    // source is left empty.
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle) handle.destroy();
            handle = std::exchange(o.handle, {});
        }
        return *this;
    }
    ~Routine() {
        if (handle) handle.destroy();
    }
    // Hands over ownership: the destructor then does nothing, and the caller must destroy the
    // frame.
    Handle Release() { return std::exchange(handle, {}); }

private:
    Handle handle;
};

// An id of 0 means no routine, which is what starting an empty Routine returns.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

// The clock the waits read; the engine's frame loop provides it.
struct RoutineClock {
    double scaledTime = 0;
    double unscaledTime = 0;
    std::uint64_t frame = 0;
};
const RoutineClock& CurrentRoutineClock();

// Waits of scaled (game) time: a time scale of 0 holds them.
struct WaitSeconds {
    explicit WaitSeconds(double seconds) : seconds(seconds) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = RoutineWait::seconds;
        // The wake time is absolute: waiting 2 seconds at scaled time 10 gives 12. Even a wait of
        // 0 suspends, since await_ready is false.
        h.promise().wakeTime = CurrentRoutineClock().scaledTime + seconds;
    }
    void await_resume() const noexcept {}
};

// Uses the unscaled clock, so the wait runs on while game time is held.
struct WaitSecondsRealtime {
    explicit WaitSecondsRealtime(double seconds) : seconds(seconds) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = RoutineWait::secondsRealtime;
        h.promise().wakeTime = CurrentRoutineClock().unscaledTime + seconds;
    }
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = RoutineWait::nextFrame;
        // The frame number is recorded so that another pass within the same frame doesn't wake the
        // routine.
        h.promise().suspendedFrame = CurrentRoutineClock().frame;
    }
    void await_resume() const noexcept {}
};

struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = RoutineWait::endOfFrame; }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    explicit WaitUntil(std::function<bool()> condition) : condition(std::move(condition)) {}
    std::function<bool()> condition;
    // A condition that already holds lets the routine go on without suspending. Otherwise it is
    // moved into the promise and called again on later passes.
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = RoutineWait::until;
        h.promise().until = std::move(condition);
    }
    void await_resume() const noexcept {}
};

// A value that arrives later (a web reply); a routine awaits it with co_await.
template <typename T>
class Promise {
    // Shared by the promise and its futures, so either side may go away first.
    struct State {
        std::optional<T> value;
    };

public:
    class Future {
    public:
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(Routine::Handle h) const {
            h.promise().wait = RoutineWait::until;
            // The lambda holds its own share of the state, which keeps it alive while the routine
            // is suspended.
            h.promise().until = [s = state] { return s->value.has_value(); };
        }
        // Moves the value out, so a reply is meant to be awaited once; has_value() stays true
        // afterwards.
        T await_resume() const { return std::move(*state->value); }
        bool IsReady() const { return state->value.has_value(); }

    private:
        friend class Promise;
        explicit Future(std::shared_ptr<State> s) : state(std::move(s)) {}
        std::shared_ptr<State> state;
    };

    Promise() : state(std::make_shared<State>()) {}
    void Set(T value) { state->value = std::move(value); }
    bool IsSet() const { return state->value.has_value(); }
    Future GetFuture() const { return Future(state); }

private:
    std::shared_ptr<State> state;
};
