/*
 * Passes engine messages to one process-wide sink, or to stderr while none is set.
 */
#include "engine/Diagnostics.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex sinkMutex;
// Built on first use, so it exists however early a message comes.
std::function<void(EngineMessageLevel, const std::string&)>& Sink() {
    static std::function<void(EngineMessageLevel, const std::string&)> sink;
    return sink;
}
}

void SetEngineMessageSink(std::function<void(EngineMessageLevel, const std::string&)> sink) {
    std::lock_guard lock(sinkMutex);
    Sink() = std::move(sink);
}

void EngineMessage(EngineMessageLevel level, const std::string& text) {
    // Copied under the lock but called outside it: a sink that reports a message or replaces the
    // sink would otherwise deadlock on the mutex.
    std::function<void(EngineMessageLevel, const std::string&)> sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = Sink();
    }
    if (sink) {
        sink(level, text);
        return;
    }
    const char* prefix = level == EngineMessageLevel::error ? "error" : level == EngineMessageLevel::warning ? "warning" : "info";
    std::fprintf(stderr, "[engine %s] %s\n", prefix, text.c_str());
}
