/*
 * Checks that the session cache gives back a kept session only while it lives, and that an ending
 * also defeats a read begun before it. The tests pass every time point in themselves, so no case
 * has to sleep. Each Keep carries a ticket drawn earlier from the same cache, which is how a stale
 * read is told from a fresh one.
 */
#include "server/store/SessionCache.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Clock = SessionCache::Clock;

TEST(SessionCacheTest, AKeptSessionIsFoundUntilItsLifeEndsOrItIsEnded)
{
    const Clock::time_point start {};
    struct Case {
        const char* name;
        // Between the keeping of "a" (user 1) and "b" (user 1) and "c" (user 2) and the look-ups.
        std::function<void(SessionCache&)> meanwhile;
        // Added to `start` for the look-ups; `{}` looks up at the very moment of keeping, so a
        // miss there can only come from the ending.
        Clock::duration later;
        bool aFound, bFound, cFound;
    };
    // At 999 ms all three are found, at exactly `life` none is: the last instant is already
    // outside.
    const Case cases[] = {
        {"nothing", [](SessionCache&) {}, std::chrono::milliseconds(999), true, true, true},
        {"its life over", [](SessionCache&) {}, SessionCache::life, false, false, false},
        {"one ended", [](SessionCache& cache) { cache.Forget("a"); }, {}, false, true, true},
        {"its user's ended", [](SessionCache& cache) { cache.ForgetUser(1); }, {}, false, false, true},
        {"another user's ended", [](SessionCache& cache) { cache.ForgetUser(3); }, {}, true, true, true},
    };
    for (const Case& c : cases) {
        SessionCache cache;
        cache.Keep(cache.Ticket(), "a", {1, 100}, start);
        cache.Keep(cache.Ticket(), "b", {1, 200}, start);
        cache.Keep(cache.Ticket(), "c", {2, 300}, start);
        c.meanwhile(cache);
        const auto a = cache.Find("a", start + c.later);
        const auto b = cache.Find("b", start + c.later);
        const auto c2 = cache.Find("c", start + c.later);
        EXPECT_EQ(a.has_value(), c.aFound) << c.name;
        EXPECT_EQ(b.has_value(), c.bFound) << c.name;
        EXPECT_EQ(c2.has_value(), c.cFound) << c.name;
        if (b) {
            EXPECT_EQ(b->userId, 1) << c.name;
            EXPECT_EQ(b->createdAt, 200) << c.name;
        }
    }
}

TEST(SessionCacheTest, AReadThatRacedWithAnEndingIsNotKept)
{
    const Clock::time_point now {};
    SessionCache cache;
    // The row was read, then the session ended before the read was kept.
    for (const auto& end : {std::function<void()>([&] { cache.Forget("a"); }),
             std::function<void()>([&] { cache.ForgetUser(1); })}) {
        // Stands for the moment the row was read, so it must come before end(); a ticket drawn
        // afterwards would be accepted, as the last Keep below shows.
        const uint64_t ticket = cache.Ticket();
        end();
        cache.Keep(ticket, "a", {1, 100}, now);
        EXPECT_FALSE(cache.Find("a", now));
    }
    // A user's sessions kept after their ending are of the new generation.
    cache.Keep(cache.Ticket(), "a", {1, 100}, now);
    EXPECT_TRUE(cache.Find("a", now));
}

} // namespace
