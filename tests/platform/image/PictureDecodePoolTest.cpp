/*
 * Tests for decoding pictures in the background and handing the results back to the thread that
 * asks for them. Decode takes the bytes and a callback, WaitForCompletion blocks until a result is
 * ready, and DeliverCompletions runs the callbacks on the calling thread. That is why the
 * callbacks can write to the tests' local variables without a lock. Cancelling a picture or
 * destroying the pool must keep its callback from running.
 */
#include "platform/image/PictureDecodePool.h"

#include "tests/platform/image/TestPictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs the pool's completions on this thread until `ready` holds or a minute passed.
template <typename Ready>
bool DeliverUntil(PictureDecodePool& pool, Ready ready)
{
    // The wait is cut into 100 ms pieces so that the deadline is looked at in between. `ready` is
    // tested first, so nothing is delivered when it already holds.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pool.WaitForCompletion(100ms);
        pool.DeliverCompletions();
    }
    return true;
}

TEST(PictureDecodePool, DecodesPicturesAndReportsWhyOthersDoNot)
{
    const std::string png = TestPictures::Png(7, 5);
    const std::string jpeg = TestPictures::FlatJpeg(6, 4, 200, 40, 10);
    std::string error;
    // Decoded directly on this thread as the reference the pool's pixels must equal. The cases
    // point into these two objects, which therefore have to outlive them.
    const auto expectedPng = DecodeImage(png, &error);
    const auto expectedJpeg = DecodeImage(jpeg, &error);
    ASSERT_TRUE(expectedPng && expectedJpeg);
    const struct Case {
        const char* label;
        std::string bytes;
        const Texture* texture; // expected pixels; null: a decoding failure
        const char* errorHolds;
    } cases[] = {
        { "PNG", png, &*expectedPng, "" },
        { "JPEG", jpeg, &*expectedJpeg, "" },
        { "cut short", png.substr(0, png.size() / 2), nullptr, "PNG" },
        { "no picture at all", "<html>oops</html>", nullptr, "not a PNG or JPEG" },
        { "beyond the size limit", TestPictures::PngClaimingSize(TestPictures::Png(4, 4), 5000, 4), nullptr, "beyond the limit" },
    };
    PictureDecodePool pool;
    // Sized in advance, so each callback has its own slot and results may arrive in any order. The
    // index is captured by value because the loop variable moves on before the callbacks run.
    std::vector<std::optional<DecodedPicture>> results(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        pool.Decode(cases[i].bytes, [&results, i](DecodedPicture picture) { results[i] = std::move(picture); });
    ASSERT_TRUE(DeliverUntil(pool, [&] { return pool.Pending() == 0; }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(results[i]);
        if (c.texture) {
            ASSERT_NE(results[i]->texture, nullptr) << results[i]->error;
            EXPECT_EQ(results[i]->texture->width, c.texture->width);
            EXPECT_EQ(results[i]->texture->height, c.texture->height);
            EXPECT_EQ(results[i]->texture->rgba, c.texture->rgba);
            EXPECT_EQ(results[i]->error, "");
        } else {
            EXPECT_EQ(results[i]->texture, nullptr);
            EXPECT_NE(results[i]->error.find(c.errorHolds), std::string::npos) << results[i]->error;
        }
    }
}

TEST(PictureDecodePool, TheLimitsGivenApply)
{
    ImageDecodeLimits limits;
    // 7x5 is one pixel too wide for this limit, while 6x5 sits exactly on it and still passes.
    limits.maxWidth = 6;
    PictureDecodePool pool(1, limits);
    std::optional<DecodedPicture> wide, narrow;
    pool.Decode(TestPictures::Png(7, 5), [&](DecodedPicture p) { wide = std::move(p); });
    pool.Decode(TestPictures::Png(6, 5), [&](DecodedPicture p) { narrow = std::move(p); });
    ASSERT_TRUE(DeliverUntil(pool, [&] { return wide && narrow; }));
    EXPECT_EQ(wide->texture, nullptr);
    EXPECT_NE(wide->error.find("beyond the limit"), std::string::npos) << wide->error;
    EXPECT_NE(narrow->texture, nullptr);
}

TEST(PictureDecodePool, CompletionsRunOnlyInsideDeliverAndCancelledOnesNever)
{
    PictureDecodePool pool;
    int cancelledCalls = 0, kept = 0;
    auto dropped = pool.Decode(TestPictures::Png(300, 300), [&](DecodedPicture) { ++cancelledCalls; });
    dropped->Cancel();
    pool.Decode(TestPictures::Png(3, 3), [&](DecodedPicture p) { kept += p.texture != nullptr; });
    // Two were handed in, but the cancelled one no longer counts.
    EXPECT_EQ(pool.Pending(), 1u);
    // Returns true once a result is ready but runs no callback, hence the zero in the next check.
    ASSERT_TRUE(pool.WaitForCompletion(60s));
    EXPECT_EQ(kept, 0); // not before the frame thread delivers
    pool.DeliverCompletions();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(pool.Pending(), 0u);

    // Cancelled after it finished, before delivery; and a cancel after delivery is harmless.
    auto late = pool.Decode(TestPictures::Png(2, 2), [&](DecodedPicture) { ++cancelledCalls; });
    ASSERT_TRUE(pool.WaitForCompletion(60s));
    late->Cancel();
    pool.DeliverCompletions();
    late->Cancel();
    EXPECT_EQ(cancelledCalls, 0);
}

TEST(PictureDecodePool, GoingAwayWithPicturesInWorkRunsNoneOfTheirCompletions)
{
    int calls = 0;
    std::shared_ptr<PictureDecodeHandle> handle;
    {
        // Nothing here calls DeliverCompletions, so a call counted below could come only from the
        // pool itself, which is destroyed at the closing brace with all six results undelivered.
        PictureDecodePool pool(2);
        for (int i = 0; i < 6; ++i)
            handle = pool.Decode(TestPictures::Png(200, 200), [&](DecodedPicture) { ++calls; });
    }
    // The handle is shared and outlives the pool, so cancelling through it must not depend on the
    // pool still existing.
    handle->Cancel(); // the pool is gone
    EXPECT_EQ(calls, 0);
}

} // namespace
