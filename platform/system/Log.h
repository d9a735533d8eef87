#pragma once

// The process-wide diagnostic log. Lines say what happened and to which
// request; callers never pass tokens, keys, passwords, header values or
// request/reply bodies. Safe to call from any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class LogLevel { debug, info, warning, error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

void Log(LogLevel level, std::string_view message);
void LogDebug(std::string_view message);
void LogInfo(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);

// Replaces the sink and returns the previous one. An empty sink restores the
// default: stderr with a level prefix, info and above. The sink may be called
// from several threads at once.
LogSink SetLogSink(LogSink sink);

const char* LogLevelName(LogLevel level);
// "debug", "info", "warning" or "error"; nothing for any other text.
std::optional<LogLevel> ParseLogLevel(std::string_view name);

// Outside text made safe for one log line: control characters (C0, DEL) and the
// backslash become escapes (\n, \r, \t, \\, \xHH), so a value can never start a
// line of its own.
std::string LogEscape(std::string_view text);
