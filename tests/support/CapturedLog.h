/*
 * Swaps in a log sink that appends lines to a mutex-guarded list, and the queries scan that list
 * under the same lock, so other threads may log while a test reads. The destructor hands back the
 * sink that was found at construction. Nested captures must therefore end in reverse order of
 * creation, or an outer one's sink would be put back after its life.
 */
#pragma once

// Captures log lines for its lifetime and puts the previous sink back after.
//
//   CapturedLog log;
//   ...
//   EXPECT_TRUE(log.Contains("Device Token Updated"));

#include "platform/system/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct LogLine {
    LogLevel level;
    std::string text;
};

class CapturedLog {
public:
    CapturedLog()
        : state(std::make_shared<State>())
    {
        // The lambda holds its own share of the state, so a call still running in it when this
        // object is destroyed appends to live memory. The text is copied because a string_view
        // does not own its characters.
        previous = SetLogSink([state = state](LogLevel level, std::string_view text) {
            std::lock_guard lock(state->mutex);
            state->lines.push_back({ level, std::string(text) });
        });
    }

    ~CapturedLog() { SetLogSink(std::move(previous)); }

    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<LogLine> Lines() const
    {
        std::lock_guard lock(state->mutex);
        return state->lines;
    }

    bool Contains(std::string_view text) const { return Count(text) > 0; }

    // Counts matching lines, not occurrences: one line "a a" adds 1 for "a".
    std::size_t Count(std::string_view text) const
    {
        std::lock_guard lock(state->mutex);
        std::size_t count = 0;
        for (const auto& line : state->lines)
            count += line.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // True when some line at the level or above holds the text.
    bool Contains(LogLevel atLeast, std::string_view text) const
    {
        std::lock_guard lock(state->mutex);
        for (const auto& line : state->lines) {
            if (line.level >= atLeast && line.text.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    void Clear()
    {
        std::lock_guard lock(state->mutex);
        state->lines.clear();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<LogLine> lines;
    };
    std::shared_ptr<State> state;
    LogSink previous;
};
