// The picture loader against a real server on 127.0.0.1 through the real HTTP client.

#include "app/catalogue/ImageLoader.h"

#include "platform/http/CurlHttpClient.h"
#include "platform/image/PictureDecodePool.h"
#include "tests/app/catalogue/LoaderTestScene.h"
#include "tests/platform/image/TestPictures.h"
#include "tests/support/CapturedLog.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Serves made-up pictures from its own thread and records what was asked for. Requests are handled
// on the HTTP library's threads while the test thread reads the counts, so the counters, the order
// and the release flag are touched only under the mutex.
class PictureServer {
public:
    PictureServer()
    {
        // Both pictures are made before the server thread starts and stay unchanged, so they can
        // be read without the mutex. They are public because the tests add their sizes to the
        // expected cache size.
        png = TestPictures::Png(30, 20);
        jpeg = TestPictures::FlatJpeg(16, 8, 30, 160, 90);
        server.Get(R"(/pictures/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1];
            {
                // The request is recorded on arrival, before it is answered. That lets a test wait
                // until slow.png has reached the server while its reply is still held back.
                std::lock_guard lock(mutex);
                ++hits[name];
                order.push_back(name);
                // The count is raised before it is compared. A lone request gives 1, and a second
                // one arriving while the first is being handled would give 2.
                maxAtOnce = std::max(maxAtOnce, ++atOnce);
                if (request.has_header("Authorization"))
                    ++withAuthorization;
            }
            // Lowers the count on whichever way the handler ends. It takes the mutex itself, which
            // works because the slow branch's lock lives in an inner block and is gone by then.
            struct Leaving {
                PictureServer& server;
                ~Leaving()
                {
                    std::lock_guard lock(server.mutex);
                    --server.atOnce;
                }
            } leaving { *this };
            int width = 0;
            // The number in the name becomes the width: "pic-4.png" gives a picture of 4 by 2, so
            // a test can tell from the width which one arrived. "missing-5.png" does not match and
            // ends in the 404 branch.
            if (std::sscanf(name.c_str(), "pic-%d.png", &width) == 1 && width > 0 && width < 100) {
                response.set_content(TestPictures::Png(width, 2), "image/png");
            } else if (name == "a.png") {
                response.set_content(png, "image/png");
            } else if (name == "b.jpg") {
                response.set_content(jpeg, "image/jpeg");
            } else if (name == "garbage.png") {
                response.set_content("this is no picture", "image/png");
            } else if (name == "slow.png") {
                std::unique_lock lock(mutex);
                // The wait gives up the mutex, so other requests can still be counted. The
                // condition also covers a Release that came earlier, and the five seconds keep a
                // forgotten one from blocking the handler for good.
                released.wait_for(lock, std::chrono::seconds(5), [this] { return release; });
                response.set_content(png, "image/png");
            } else {
                response.status = 404;
                response.set_content("missing", "text/plain");
            }
        });
        // Binding before the thread starts means the port is known as soon as the constructor
        // returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits until the server accepts requests. Without a valid port the loop ends at once, and
        // the tests stop at their check that the port is above 0.
        while (port > 0 && !server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~PictureServer()
    {
        // A handler may still be holding slow.png, so it is released first; otherwise shutting
        // down could wait for its time limit. The join has to follow, because destroying a thread
        // that is still joinable ends the program.
        Release();
        server.stop();
        thread.join();
    }

    std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port) + "/pictures/" + name; }
    int Hits(const std::string& name)
    {
        std::lock_guard lock(mutex);
        // The index operator adds a 0 for a name that was never asked for, so the answer is 0 and
        // the function cannot be const.
        return hits[name];
    }
    int WithAuthorization()
    {
        std::lock_guard lock(mutex);
        return withAuthorization;
    }
    // Pictures in the order they were asked for, and the most answered at once.
    std::vector<std::string> Order()
    {
        std::lock_guard lock(mutex);
        return order;
    }
    int MaxAtOnce()
    {
        std::lock_guard lock(mutex);
        return maxAtOnce;
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        // Notified after the lock is given up, so the woken handler can take the mutex straight
        // away.
        released.notify_all();
    }

    std::string png;
    std::string jpeg;
    int port = 0;

private:
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::map<std::string, int> hits;
    std::vector<std::string> order;
    int atOnce = 0;
    int maxAtOnce = 0;
    int withAuthorization = 0;
};

class ImageLoaderServerTest : public ::testing::Test {
protected:
    ImageLoaderServerTest() { scene.UseDecoder(&pictures); }

    // The server, client, decode pool and log are declared before the scene that works with them,
    // so the scene with its loader is destroyed first.
    PictureServer server;
    CurlHttpClient http;
    // The real pipeline: pictures decode on the pool while the next downloads.
    PictureDecodePool pictures;
    CapturedLog log;
    LoaderTestScene scene { http };
    ImageLoader& loader = *scene.loader;

    // Runs frames until the condition holds (false after 10 s of waiting).
    bool RunUntil(const std::function<bool()>& condition)
    {
        // A steady clock is not affected by changes to the system time. The condition is tested
        // before the deadline, so one that already holds returns true without running a frame.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Sleeps until a transfer ends or 20 ms pass. The limit matters while no transfer is
            // running but a picture is still being decoded, since frames have to go on for it to
            // be shown.
            http.WaitForCompletion(std::chrono::milliseconds(20));
            scene.Frame();
        }
        return true;
    }
};

TEST_F(ImageLoaderServerTest, PngAndJpegLoadDecodedFailuresMoveTheQueueOnAndCachedPicturesAreNotFetchedAgain)
{
    ASSERT_GT(server.port, 0);
    LoaderItem png = scene.MakeItem("Png"), missing = scene.MakeItem("Missing"), garbage = scene.MakeItem("Garbage"),
               jpeg = scene.MakeItem("Jpeg");
    loader.LoadImageFromURL(png.picture, server.Url("a.png"));
    loader.LoadImageFromURL(missing.picture, server.Url("missing.png"));
    loader.LoadImageFromURL(garbage.picture, server.Url("garbage.png"));
    loader.LoadImageFromURL(jpeg.picture, server.Url("b.jpg"));
    // The two failures stand between the two good pictures, so b.jpg arrives only if the queue
    // goes on after each of them.
    ASSERT_TRUE(RunUntil([&] { return !loader.HasWork(); }));

    ASSERT_NE(png.picture->GetTexture(), nullptr);
    EXPECT_EQ(png.picture->GetTexture()->width, 30);
    EXPECT_EQ(png.picture->GetTexture()->height, 20);
    EXPECT_EQ(png.picture->GetTexture()->rgba, TestPictures::Pattern(30, 20));
    EXPECT_FALSE(png.SpinnerShown());

    ASSERT_NE(jpeg.picture->GetTexture(), nullptr);
    EXPECT_EQ(jpeg.picture->GetTexture()->width, 16);
    // Index 1 is the green value of the first pixel. JPEG is lossy, so 160 is expected within 4
    // and not exactly.
    EXPECT_NEAR(jpeg.picture->GetTexture()->rgba[1], 160, 4);
    EXPECT_EQ(jpeg.picture->GetColor(), Color::FromBytes(255, 255, 255, 255));

    // The garbage reply has status 200 and claims to be a PNG, so it is the content that decides.
    // Both failures keep the grey placeholder but lose the spinner.
    for (const LoaderItem* failed : { &missing, &garbage }) {
        EXPECT_EQ(failed->picture->GetTexture(), nullptr);
        EXPECT_EQ(failed->picture->GetColor(), placeholderGrey);
        EXPECT_FALSE(failed->SpinnerShown());
    }
    EXPECT_TRUE(log.Contains("Image Loading Error: HTTP status 404"));
    EXPECT_TRUE(log.Contains("Image Loading Error: not a PNG or JPEG picture"));
    EXPECT_EQ(server.WithAuthorization(), 0);
    EXPECT_EQ(loader.cachedImages.size(), 2u);
    // Four bytes for each pixel, 2400 for the PNG and 512 for the JPEG, plus both compressed
    // files.
    EXPECT_EQ(loader.CachedBytes(), 30 * 20 * 4 + 16 * 8 * 4 + server.png.size() + server.jpeg.size());

    // Another screen shows the same picture: from memory, no request. The screen change
    // leaves the cache with the compressed files only.
    loader.ClearQueue();
    EXPECT_EQ(loader.CachedBytes(), server.png.size() + server.jpeg.size());
    LoaderItem again = scene.MakeItem("Again");
    loader.LoadImageFromURL(again.picture, server.Url("a.png"));
    // Compares pointers: both items share one texture object and not two equal copies.
    EXPECT_EQ(again.picture->GetTexture(), png.picture->GetTexture());
    ASSERT_NE(again.picture->GetTexture()->encoded, nullptr);
    EXPECT_EQ(*again.picture->GetTexture()->encoded, server.png);
    // Gives an unwanted second request the time to go out before the hits are counted.
    scene.Frames(3);
    EXPECT_EQ(server.Hits("a.png"), 1);
    EXPECT_EQ(server.Hits("b.jpg"), 1);
}

TEST_F(ImageLoaderServerTest, ScreenChangeMidDownloadDropsItsResultAndTheNextScreenLoadsAtOnce)
{
    ASSERT_GT(server.port, 0);
    LoaderItem slow = scene.MakeItem("Slow"), queued = scene.MakeItem("Queued");
    loader.LoadImageFromURL(slow.picture, server.Url("slow.png"));
    loader.LoadImageFromURL(queued.picture, server.Url("b.jpg"));
    // Waits until the server holds the request, so that ClearQueue meets a transfer that is really
    // under way.
    ASSERT_TRUE(RunUntil([&] { return server.Hits("slow.png") == 1; }));

    loader.ClearQueue();
    EXPECT_EQ(http.InFlight(), 0u); // the transfer was cancelled
    server.Release();

    LoaderItem next = scene.MakeItem("Next");
    loader.LoadImageFromURL(next.picture, server.Url("a.png"));
    ASSERT_TRUE(RunUntil([&] { return !loader.HasWork(); }));
    // Further frames in which a late result of the old screen would show itself.
    scene.Frames(5);

    EXPECT_NE(next.picture->GetTexture(), nullptr);
    EXPECT_EQ(slow.picture->GetTexture(), nullptr);
    // Dropped work does not touch its item again, so even the spinner stays as it was.
    EXPECT_TRUE(slow.SpinnerShown());
    EXPECT_EQ(loader.cachedImages.count(server.Url("slow.png")), 0u);
    EXPECT_EQ(queued.picture->GetTexture(), nullptr);
    EXPECT_EQ(server.Hits("b.jpg"), 0);
}

TEST_F(ImageLoaderServerTest, PicturesGoOneAtATimeInQueueOrderAndAFailureOnTheWayMovesTheQueueOn)
{
    ASSERT_GT(server.port, 0);
    std::vector<LoaderItem> items;
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        items.push_back(scene.MakeItem("Item" + std::to_string(i)));
        // One address that fails on the way, and one asked for twice (fetched once).
        const std::string name = i == 5 ? "missing-5.png" : i == 9 ? "pic-3.png" : "pic-" + std::to_string(i + 1) + ".png";
        loader.LoadImageFromURL(items.back().picture, server.Url(name));
        if (i != 9)
            expected.push_back(name);
    }
    ASSERT_TRUE(RunUntil([&] { return !loader.HasWork(); }));

    EXPECT_EQ(server.Order(), expected);
    // The next request goes out only once the one before has been answered, so the server never
    // handles two together.
    EXPECT_EQ(server.MaxAtOnce(), 1);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(items[i].SpinnerShown());
        if (i == 5) {
            EXPECT_EQ(items[i].picture->GetTexture(), nullptr);
        } else {
            EXPECT_EQ(items[i].PictureWidth(), i == 9 ? 3 : i + 1);
        }
    }
    EXPECT_EQ(log.Count("Image Loading Error: HTTP status 404"), 1u);
    EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(ImageLoaderServerTest, ScreenChangeWhileTheNextPictureIsAlreadyOutShowsNoneOfTheOldScreensPictures)
{
    ASSERT_GT(server.port, 0);
    LoaderItem first = scene.MakeItem("First"), slow = scene.MakeItem("Slow"), after = scene.MakeItem("After");
    loader.LoadImageFromURL(first.picture, server.Url("pic-4.png"));
    loader.LoadImageFromURL(slow.picture, server.Url("slow.png"));
    loader.LoadImageFromURL(after.picture, server.Url("b.jpg"));
    // slow.png went out behind pic-4.png and is held at the server.
    ASSERT_TRUE(RunUntil([&] { return server.Hits("slow.png") == 1; }));

    // pic-4.png may or may not have been shown by now, depending on timing, so nothing is expected
    // of the first item.
    loader.ClearQueue();
    EXPECT_EQ(http.InFlight(), 0u);
    LoaderItem next = scene.MakeItem("Next");
    // Asked for while the old request is still held at the server, so the new download must not
    // depend on that one ending.
    loader.LoadImageFromURL(next.picture, server.Url("pic-6.png"));
    server.Release();
    ASSERT_TRUE(RunUntil([&] { return !loader.HasWork(); }));
    scene.Frames(5);

    EXPECT_EQ(next.PictureWidth(), 6);
    EXPECT_EQ(slow.picture->GetTexture(), nullptr);
    EXPECT_EQ(after.picture->GetTexture(), nullptr);
    EXPECT_EQ(loader.cachedImages.count(server.Url("slow.png")), 0u);
    EXPECT_EQ(server.Hits("b.jpg"), 0);
}

} // namespace
