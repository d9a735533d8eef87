#include "platform/system/UtcTimestamp.h"

#include <gtest/gtest.h>

namespace {

TEST(UtcTimestamp, FixedWidthUtcWithMilliseconds)
{
    using namespace std::chrono;
    struct Case {
        milliseconds sinceEpoch;
        const char* expected;
    };
    const Case cases[] = {
        {milliseconds(0), "1970-01-01T00:00:00.000Z"},
        {milliseconds(1798925963045), "2027-01-02T21:39:23.045Z"},
        // Leap day and the last millisecond of a year.
        {milliseconds(951782400999), "2000-02-29T00:00:00.999Z"},
        {milliseconds(1704067199999), "2023-12-31T23:59:59.999Z"},
        // Before 1970 the milliseconds still count forward within the second.
        {milliseconds(-1), "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcTimestamp(system_clock::time_point(c.sinceEpoch)), c.expected) << c.sinceEpoch.count();
    }
}

} // namespace
