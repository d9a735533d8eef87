/*
 * Tests the process-wide log sink: replacing it, restoring it, and calling it from inside itself
 * or from several threads. SetLogSink returns the sink it replaces, so captures can be nested as
 * long as they are undone in reverse order.
 */
#include "platform/system/Log.h"
#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Log, CapturedLinesAndTheSinkIsRestored)
{
    std::vector<std::string> outer;
    const LogSink before = SetLogSink([&](LogLevel, std::string_view text) { outer.emplace_back(text); });
    {
        CapturedLog log;
        LogWarning("inner");
        LogDebug("detail");
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, LogLevel::warning);
        EXPECT_EQ(lines[1].level, LogLevel::debug);
    }
    // The capture has ended, so this line must reach the outer sink again, and the two inner lines
    // must not.
    LogInfo("outer");
    SetLogSink(before);
    EXPECT_EQ(outer, (std::vector<std::string> { "outer" }));
}

TEST(Log, ASinkMayLogAndSeveralThreadsMayLogAtOnce)
{
    CapturedLog log;
    {
        // A sink that logs again must not deadlock.
        CapturedLog inner;
        // Installing an empty sink is a way to get hold of the current one, which the next sink
        // forwards to.
        const LogSink capture = SetLogSink({});
        SetLogSink([&](LogLevel level, std::string_view text) {
            // Only this one text logs again, so the nested call goes straight through and the
            // recursion ends after one step.
            if (text == "outer")
                LogInfo("nested");
            capture(level, text);
        });
        LogInfo("outer");
        // Put back before the block ends, because the replacement sink refers to a local variable
        // of this block.
        SetLogSink(capture);
        EXPECT_TRUE(inner.Contains("nested"));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                LogInfo("line");
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(log.Count("line"), 400u);
}

} // namespace

