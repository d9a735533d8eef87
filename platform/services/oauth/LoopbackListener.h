#pragma once

// The redirect end of a native-app sign-in: a listener on 127.0.0.1 that takes one
// GET of its callback path, answers the browser with a short Arabic page and closes.
// Anything else (another path or method, junk, a request that does not arrive
// whole in time) is refused and the listener waits on. Blocking: runs on a worker.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

class LoopbackListener {
public:
    static constexpr const char* callbackPath = "/callback";
    static constexpr std::chrono::milliseconds requestTime{3000};  // a client's whole request head

    LoopbackListener() = default;
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Binds 127.0.0.1:port (0: a free one); false with the reason.
    bool Bind(int port, std::string* why);
    int Port() const { return port; }
    std::string RedirectUri() const;

    struct Redirect {
        std::map<std::string, std::string> query;
        bool duplicated = false;  // a parameter came twice
    };
    enum class End { redirect, timedOut, stopped };
    // Serves until the callback arrives, the deadline passes or `keepWaiting` says no
    // (asked about ten times a second). The listener is closed when this returns. The
    // browser is told the sign-in went through only for a code with `expectedState`.
    End Wait(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& keepWaiting,
        Redirect* redirect, const std::string& expectedState = {});
    void Close();

    // The query of a request target ("a=1&b=x%20y"), percent- and plus-decoded.
    static Redirect ParseQuery(const std::string& query);

    // What the bytes of a request head that arrived so far call for: wait for more,
    // refuse with `status`, or take the callback's query.
    enum class Verdict { incomplete, refused, redirect };
    static Verdict Judge(const std::string& head, Redirect* redirect, const char** status);

private:
    int listenFd = -1;
    int port = 0;
};
