/*
 * Hands each diagnostic line to one process-wide sink, or to stderr when none is set. Log copies
 * the shared pointer under sinkMutex, so a swap by SetLogSink on another thread cannot destroy a
 * sink that is still running. The level filter sits in the stderr fallback alone: a sink gets
 * debug lines too. Log does not apply LogEscape, so a caller has to run outside text through it.
 */
#include "platform/system/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace {

std::mutex sinkMutex;
std::shared_ptr<const LogSink> currentSink;

void WriteToStderr(LogLevel level, std::string_view message)
{
    if (level < LogLevel::info)
        return;
    static std::mutex stderrMutex;
    std::lock_guard lock(stderrMutex);
    // A string_view need not end in a null byte, so the precision tells fprintf where to stop.
    std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(message.size()), message.data());
}

} // namespace

const char* LogLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::warning:
        return "warning";
    case LogLevel::error:
        return "error";
    }
    return "?";
}

std::optional<LogLevel> ParseLogLevel(std::string_view name)
{
    for (const LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error}) {
        if (name == LogLevelName(level))
            return level;
    }
    return std::nullopt;
}

void Log(LogLevel level, std::string_view message)
{
    std::shared_ptr<const LogSink> sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    // Called outside the lock so a sink may itself log or swap the sink.
    if (sink && *sink)
        (*sink)(level, message);
    else
        WriteToStderr(level, message);
}

void LogDebug(std::string_view message) { Log(LogLevel::debug, message); }
void LogInfo(std::string_view message) { Log(LogLevel::info, message); }
void LogWarning(std::string_view message) { Log(LogLevel::warning, message); }
void LogError(std::string_view message) { Log(LogLevel::error, message); }

LogSink SetLogSink(LogSink sink)
{
    auto replacement = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex);
    // Another thread may still be inside the old sink after this returns, so whatever that sink
    // captured has to outlive such a call.
    auto previous = std::exchange(currentSink, std::move(replacement));
    return previous ? *previous : LogSink {};
}

std::string LogEscape(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Byte 0x1B becomes \x1B: the high half is 1, the low half 11, which is B in the
            // table. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    return out;
}
