/*
 * Steps the picture loader frame by frame against a scripted HTTP client, so that each test
 * decides when a reply arrives. LoadImageFromURL queues a target with its address; the reply is
 * taken in one frame, and the decoded picture is shown and cached in a later one. The loader
 * decodes by itself unless a test gives it a decoder, as ImageLoaderPipelineTest does to choose
 * the end of each decoding too. Request numbers follow the order of sending, and decoder numbers
 * the order in which pictures were handed over. ClearQueue plays the screen change: it drops
 * queued, running and decoding work but leaves cached pictures available.
 */
#include "app/catalogue/ImageLoader.h"

#include "tests/app/catalogue/LoaderTestScene.h"
#include "tests/platform/image/TestPictures.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/ScriptedHttpClient.h"
#include "tests/support/ScriptedPictureDecoder.h"

#include <gtest/gtest.h>

namespace {

// Makes the addresses absolute, which the loader requires: the test with "images/7.png" leaves it
// out and gets a failed download.
const std::string base = "http://pictures.test/";

class ImageLoaderTest : public ::testing::Test {
protected:
    // The client is declared before the scene that is built on it and so outlives it. The loader
    // below is a reference into the scene and owns nothing.
    ScriptedHttpClient http;
    CapturedLog log;
    LoaderTestScene scene { http };
    ImageLoader& loader = *scene.loader;

    // Answers the one request in flight with a PNG as wide as `width` (to tell pictures apart).
    void AnswerWithPicture(int width)
    {
        // With exactly one request unanswered, the last one sent is the one in flight, so its
        // index is Count() - 1. The check guards that reasoning.
        ASSERT_EQ(http.Unanswered(), 1u);
        ASSERT_TRUE(http.Respond(http.Count() - 1, 200, TestPictures::Png(width, 2)));
        // One frame takes the reply, the next its decoded picture.
        scene.Frames(2);
    }
};

TEST_F(ImageLoaderTest, TenItemsDownloadOneAfterAnotherInSpawnOrder)
{
    std::vector<LoaderItem> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(scene.MakeItem("Item" + std::to_string(i)));
        loader.LoadImageFromURL(items.back().picture, base + std::to_string(i) + ".png");
    }
    // The entry being downloaded stays in the queue until its reply is taken, so all ten are
    // counted although the first request is already out.
    EXPECT_EQ(loader.imagesLoadingQueue.size(), 10u);
    EXPECT_TRUE(loader.isRunning);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Never more than one download in flight, and it is the next in spawn order.
        ASSERT_EQ(http.Count(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(http.Unanswered(), 1u);
        EXPECT_EQ(http.Last().url, base + std::to_string(i) + ".png");
        EXPECT_EQ(http.Last().method, "GET");
        EXPECT_FALSE(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"));
        // A width of 0 means that the item has no picture yet.
        EXPECT_EQ(items[i].PictureWidth(), 0);
        AnswerWithPicture(i + 1);
        EXPECT_EQ(items[i].PictureWidth(), i + 1);
        EXPECT_EQ(items[i].picture->GetColor(), Color::FromBytes(255, 255, 255, 255));
        EXPECT_FALSE(items[i].SpinnerShown());
        // The last item has no successor to look at.
        if (i + 1 < 10) {
            EXPECT_TRUE(items[i + 1].SpinnerShown());
        }
    }
    EXPECT_FALSE(loader.isRunning);
    EXPECT_TRUE(loader.imagesLoadingQueue.empty());
    EXPECT_EQ(loader.cachedImages.size(), 10u);
    // The pixels and the compressed file of each picture.
    std::size_t held = 0;
    // A picture of width w and height 2 takes w * 2 * 4 bytes of pixels, so width 3 gives 24. Over
    // widths 1 to 10 that is 440 bytes, and the compressed files come on top.
    for (int width = 1; width <= 10; ++width) held += width * 2 * 4 + TestPictures::Png(width, 2).size();
    EXPECT_EQ(loader.CachedBytes(), held);
}

TEST_F(ImageLoaderTest, CachedPictureShowsAtOnceWithoutARequestAlsoAfterAScreenChange)
{
    LoaderItem first = scene.MakeItem("First");
    loader.LoadImageFromURL(first.picture, base + "a.png");
    AnswerWithPicture(7);
    ASSERT_EQ(http.Count(), 1u);

    loader.ClearQueue(); // a screen change
    LoaderItem second = scene.MakeItem("Second");
    loader.LoadImageFromURL(second.picture, base + "a.png");
    EXPECT_EQ(http.Count(), 1u);
    EXPECT_FALSE(loader.isRunning);
    // The first item still shows the picture, and the second gets the very same texture object,
    // not a copy decoded again.
    EXPECT_EQ(second.picture->GetTexture(), first.picture->GetTexture());
    EXPECT_EQ(second.picture->GetColor(), Color::FromBytes(255, 255, 255, 255));
    EXPECT_FALSE(second.SpinnerShown());
}

TEST_F(ImageLoaderTest, ScreenChangeDropsTheRunningDownloadAndTheQueue)
{
    LoaderItem a = scene.MakeItem("A"), b = scene.MakeItem("B");
    loader.LoadImageFromURL(a.picture, base + "a.png");
    loader.LoadImageFromURL(b.picture, base + "b.png");
    ASSERT_EQ(http.Count(), 1u);
    // The download runs as one engine routine, however many pictures are queued.
    ASSERT_EQ(scene.engine.Routines().Count(), 1u);

    loader.ClearQueue();
    EXPECT_FALSE(loader.isRunning);
    EXPECT_TRUE(loader.imagesLoadingQueue.empty());
    EXPECT_TRUE(http.WasCancelled(0));
    // The download routine itself is stopped, not only its transfer.
    EXPECT_EQ(scene.engine.Routines().Count(), 0u);
    scene.Frames(3);
    EXPECT_EQ(scene.engine.Routines().Count(), 0u);

    // The new screen's pictures start downloading at once.
    LoaderItem c = scene.MakeItem("C");
    loader.LoadImageFromURL(c.picture, base + "c.png");
    // The request is out before a frame has run, so the dropped download leaves nothing behind
    // that the new one has to wait for.
    ASSERT_EQ(http.Count(), 2u);
    EXPECT_EQ(http.Last().url, base + "c.png");
    AnswerWithPicture(3);
    scene.Frames(3);

    EXPECT_EQ(c.PictureWidth(), 3);
    EXPECT_EQ(a.picture->GetTexture(), nullptr);
    // The old item is left exactly as it was, spinner and grey placeholder included, since its
    // download was dropped and did not fail.
    EXPECT_TRUE(a.SpinnerShown());
    EXPECT_EQ(a.picture->GetColor(), placeholderGrey);
    EXPECT_EQ(b.picture->GetTexture(), nullptr);
    EXPECT_EQ(loader.cachedImages.count(base + "a.png"), 0u);
    EXPECT_EQ(http.Count(), 2u); // b.png was dropped, never requested
    EXPECT_FALSE(loader.isRunning);
}

TEST_F(ImageLoaderTest, FailedDownloadsKeepThePlaceholderHideTheSpinnerAndTheQueueGoesOn)
{
    struct Case {
        // The answer function replies to the newest request, which is the broken one. logHolds is
        // a part of the error line that tells this cause from the others.
        const char* name;
        std::function<void(ScriptedHttpClient&)> answer;
        std::string logHolds;
    };
    const Case cases[] = {
        { "HTTP error", [](ScriptedHttpClient& h) { h.Respond(h.Count() - 1, 404, "<html>Not Found</html>"); }, "404" },
        { "server error with a picture body", [](ScriptedHttpClient& h) { h.Respond(h.Count() - 1, 500, TestPictures::Png(2, 2)); },
            "500" },
        { "no reply", [](ScriptedHttpClient& h) { h.Fail(h.Count() - 1); }, "no reply" },
        { "body is no picture", [](ScriptedHttpClient& h) { h.Respond(h.Count() - 1, 200, "<html>oops</html>"); },
            "not a PNG or JPEG" },
        { "picture cut short", [](ScriptedHttpClient& h) {
              // Losing its last 30 bytes leaves a file that still starts like a PNG, so the fault
              // shows only while it is being decoded.
              std::string png = TestPictures::Png(20, 20);
              h.Respond(h.Count() - 1, 200, png.substr(0, png.size() - 30));
          },
            "PNG" },
        { "picture beyond the size limit",
            [](ScriptedHttpClient& h) { h.Respond(h.Count() - 1, 200, TestPictures::PngClaimingSize(TestPictures::Png(4, 4), 5000, 4)); },
            "beyond the limit" },
    };
    // Whether a decoder behind the frame thread decodes the picture or the loader does, the outcome is the same.
    ScriptedPictureDecoder decoder;
    // The decoder finishes each picture by itself, so both rounds need the same number of frames
    // and no call of Finish.
    decoder.SetDecodesAtOnce(true);
    for (const bool pooled : { true, false })
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(pooled ? "decoded behind the frame thread" : "decoded by the loader");
        scene.UseDecoder(pooled ? &decoder : nullptr);
        // The same log serves all passes, and each pass expects exactly one error in it.
        log.Clear();
        // The loader and its cache live through all twelve passes, so each needs addresses of its
        // own. A good address used again would be shown from the cache and send no request. The
        // first row uses "bad-0.png" in one round and "bad-0-raw.png" in the other.
        const std::string bad = base + "bad-" + std::to_string(&c - cases) + (pooled ? "" : "-raw") + ".png";
        const std::string good = base + "good-" + std::to_string(&c - cases) + (pooled ? "" : "-raw") + ".png";
        LoaderItem broken = scene.MakeItem("Broken"), fine = scene.MakeItem("Fine");
        loader.LoadImageFromURL(broken.picture, bad);
        loader.LoadImageFromURL(fine.picture, good);
        // The good address is queued behind the bad one and must not be out yet, or the answer
        // below would go to the wrong request.
        ASSERT_EQ(http.Last().url, bad);
        c.answer(http);
        scene.Frames(2);

        EXPECT_EQ(log.Count("Image Loading Error: "), 1u);
        EXPECT_TRUE(log.Contains(c.logHolds));
        EXPECT_EQ(broken.picture->GetTexture(), nullptr);
        EXPECT_EQ(broken.picture->GetColor(), placeholderGrey);
        EXPECT_FALSE(broken.SpinnerShown());
        EXPECT_EQ(loader.cachedImages.count(bad), 0u);

        // The next picture in the queue still loads.
        ASSERT_EQ(http.Last().url, good);
        AnswerWithPicture(5);
        EXPECT_EQ(fine.PictureWidth(), 5);
        EXPECT_FALSE(loader.isRunning);

        // The failed address is not remembered: asking again downloads again.
        const std::size_t before = http.Count();
        loader.LoadImageFromURL(broken.picture, bad);
        EXPECT_EQ(http.Count(), before + 1);
        // Drops the repeated request, so the next pass starts with nothing in flight.
        loader.ClearQueue();
    }
}

TEST_F(ImageLoaderTest, AddressThatCannotBeRequestedCountsAsAFailedDownload)
{
    LoaderItem relative = scene.MakeItem("Relative"), fine = scene.MakeItem("Fine");
    loader.LoadImageFromURL(relative.picture, "images/7.png");
    loader.LoadImageFromURL(fine.picture, base + "7.png");
    // The relative address sends nothing, and the good one behind it waits for its turn.
    EXPECT_EQ(http.Count(), 0u);
    // The failure is reported in a frame and not inside LoadImageFromURL. The same frame goes on
    // with the next entry, as the request count of 1 below shows.
    scene.Frame();
    EXPECT_TRUE(log.Contains("Image Loading Error: not an absolute"));
    EXPECT_FALSE(relative.SpinnerShown());
    ASSERT_EQ(http.Count(), 1u);
    AnswerWithPicture(4);
    EXPECT_EQ(fine.PictureWidth(), 4);
}

TEST_F(ImageLoaderTest, EmptyAddressHidesTheFirstVisibleImageWhateverItsTag)
{
    // The tag is deliberately not the spinner's. With an address such an image would stay visible,
    // as the next test shows, but an empty address hides it all the same.
    LoaderItem item = scene.MakeItem("Item", "Untagged");
    loader.LoadImageFromURL(item.picture, "");
    EXPECT_FALSE(item.SpinnerShown());
    EXPECT_EQ(item.picture->GetTexture(), nullptr);
    EXPECT_EQ(item.picture->GetColor(), placeholderGrey);
    EXPECT_EQ(http.Count(), 0u);
    EXPECT_FALSE(loader.isRunning);
    // An empty address is not an error: nothing is logged, requested or queued.
    EXPECT_TRUE(log.Lines().empty());
    // A null target is ignored and sends no request, even with a good address.
    loader.LoadImageFromURL(nullptr, base + "x.png");
    EXPECT_EQ(http.Count(), 0u);
}

TEST_F(ImageLoaderTest, SpinnerIsTheFirstVisibleSpriteUnderTheParentAndOnlyATaggedOneIsHidden)
{
    struct Case {
        const char* name;
        // Builds images under the picture's parent; returns the object that must end hidden (or none).
        std::function<SceneObject*(SceneObject& frame, std::vector<SceneObject*>& mustStay)> build;
    };
    // An image counts as visible here when it has a sprite, is enabled and sits on an active
    // object. The rows below take away one of these at a time.
    auto sprite = [](SceneObject& parent, const char* name, const char* tag) -> SceneObject& {
        SceneObject& o = parent.CreateChild(name);
        o.SetTag(tag);
        o.AddComponent<Image>().SetSprite("icon");
        return o;
    };
    // The search stops at the first visible image in tree order, parent included, and only then
    // looks at the tag. An untagged badge in front therefore protects the spinner behind it.
    const Case cases[] = {
        { "tagged sibling", [&](SceneObject& f, auto&) { return &sprite(f, "S", "Spinner"); } },
        { "first visible image untagged: nothing hidden", [&](SceneObject& f, auto& stay) {
              stay.push_back(&sprite(f, "Badge", "Untagged"));
              stay.push_back(&sprite(f, "S", "Spinner"));
              return nullptr;
          } },
        { "a hidden image is passed over", [&](SceneObject& f, auto& stay) {
              SceneObject& off = sprite(f, "Off", "Spinner");
              off.SetActive(false);
              (void)stay;
              return &sprite(f, "S", "Spinner");
          } },
        { "a disabled image component is passed over", [&](SceneObject& f, auto& stay) {
              SceneObject& off = sprite(f, "Off", "Untagged");
              // Switches off the component and not the object, so the object itself is still
              // expected to be active at the end.
              off.GetComponent<Image>()->SetEnabled(false);
              stay.push_back(&off);
              return &sprite(f, "S", "Spinner");
          } },
        { "descendants in tree order", [&](SceneObject& f, auto& stay) {
              SceneObject& holder = f.CreateChild("Holder");
              // Lies one level deeper than "Later" but comes first, because the search goes
              // through a whole branch before it moves to the next sibling.
              SceneObject& deep = sprite(holder, "Deep", "Spinner");
              stay.push_back(&sprite(f, "Later", "Spinner"));
              return &deep;
          } },
        { "a panel image without a sprite is passed over", [&](SceneObject& f, auto& stay) {
              SceneObject& panel = f.CreateChild("Panel");
              panel.AddComponent<Image>();
              stay.push_back(&panel);
              return &sprite(f, "S", "Spinner");
          } },
        { "the parent itself comes first", [&](SceneObject& f, auto& stay) {
              f.AddComponent<Image>().SetSprite("spinner");
              f.SetTag("Spinner");
              stay.push_back(&sprite(f, "S", "Spinner"));
              return &f;
          } },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& item = scene.engine.GetScene().CreateObject("Item");
        SceneObject& frame = item.CreateChild("Frame");
        auto& picture = frame.CreateChild("Picture").AddComponent<TextureImage>();
        std::vector<SceneObject*> stay;
        // The images are in place before the load starts, so the loader's search finds them
        // whenever it takes place.
        SceneObject* hidden = c.build(frame, stay);
        // Each row needs a new address. A repeated one would come from the cache, and
        // AnswerWithPicture would find no request to answer.
        loader.LoadImageFromURL(&picture, base + "s" + std::to_string(n++) + ".png");
        AnswerWithPicture(2);
        ASSERT_NE(picture.GetTexture(), nullptr);
        // Null in the row where nothing may be hidden; that row is checked through the objects
        // that must stay.
        if (hidden) {
            EXPECT_FALSE(hidden->ActiveSelf());
        }
        for (SceneObject* o : stay) EXPECT_TRUE(o->ActiveSelf()) << o->Name();
    }
}

TEST_F(ImageLoaderTest, SameAddressQueuedTwiceIsFetchedOnceShownOnBothTargetsAndTheQueueGoesOn)
{
    LoaderItem featured = scene.MakeItem("Featured"), recent = scene.MakeItem("Recent"), other = scene.MakeItem("Other");
    loader.LoadImageFromURL(featured.picture, base + "same.png");
    loader.LoadImageFromURL(recent.picture, base + "same.png");
    loader.LoadImageFromURL(other.picture, base + "other.png");
    // Both entries with the same address are queued. The saving comes later, when the second one's
    // turn arrives and the picture is already there.
    EXPECT_EQ(loader.imagesLoadingQueue.size(), 3u);
    AnswerWithPicture(6);
    // The second entry is served from the cache the first download filled.
    EXPECT_EQ(featured.PictureWidth(), 6);
    EXPECT_EQ(recent.PictureWidth(), 6);
    EXPECT_FALSE(recent.SpinnerShown());
    EXPECT_EQ(recent.picture->GetColor(), Color::FromBytes(255, 255, 255, 255));
    EXPECT_EQ(featured.picture->GetTexture(), recent.picture->GetTexture());
    ASSERT_EQ(http.Last().url, base + "other.png");
    AnswerWithPicture(8);

    EXPECT_EQ(other.PictureWidth(), 8);
    EXPECT_EQ(http.Count(), 2u);
    EXPECT_EQ(http.Count("same.png"), 1u);
    EXPECT_EQ(loader.cachedImages.size(), 2u);
    // The shared picture counts once: (6 + 8) * 2 * 4 makes 112 bytes of pixels, plus the two
    // compressed files.
    EXPECT_EQ(loader.CachedBytes(), (6 + 8) * 2 * 4 + TestPictures::Png(6, 2).size() + TestPictures::Png(8, 2).size());
}

TEST_F(ImageLoaderTest, TargetDestroyedWhileDownloadingGetsNothingAndTheQueueGoesOn)
{
    LoaderItem gone = scene.MakeItem("Gone"), next = scene.MakeItem("Next");
    loader.LoadImageFromURL(gone.picture, base + "gone.png");
    loader.LoadImageFromURL(next.picture, base + "next.png");
    // The item is destroyed while its request is in flight, and a frame passes before the reply,
    // so the loader must not touch the old pointer.
    scene.engine.GetScene().Destroy(*gone.root);
    scene.Frame();
    AnswerWithPicture(3);
    // Nobody is left to show this picture, and it is not cached. A living target that only changed
    // its mind is treated differently, as the next test shows.
    EXPECT_EQ(loader.cachedImages.count(base + "gone.png"), 0u);
    ASSERT_EQ(http.Last().url, base + "next.png");
    AnswerWithPicture(4);
    EXPECT_EQ(next.PictureWidth(), 4);
}

TEST_F(ImageLoaderTest, TargetThatAskedForAnotherPictureMeanwhileShowsOnlyItsLatest)
{
    // An item reused for another course (say after a search) before its picture came.
    LoaderItem reused = scene.MakeItem("Reused"), waiting = scene.MakeItem("Waiting"), cachedOne = scene.MakeItem("Cached");
    loader.LoadImageFromURL(cachedOne.picture, base + "cached.png");
    AnswerWithPicture(9);

    // The queue becomes old.png, stale.png, new.png. By the time their turns come, the reused item
    // wants new.png and the waiting one already shows cached.png, so stale.png never needs a
    // request.
    loader.LoadImageFromURL(reused.picture, base + "old.png");
    loader.LoadImageFromURL(waiting.picture, base + "stale.png");
    loader.LoadImageFromURL(reused.picture, base + "new.png");
    loader.LoadImageFromURL(waiting.picture, base + "cached.png"); // shown at once
    EXPECT_EQ(waiting.PictureWidth(), 9);

    ASSERT_EQ(http.Last().url, base + "old.png");
    AnswerWithPicture(2); // arrives for a target that now wants new.png
    EXPECT_EQ(reused.PictureWidth(), 0);
    // The picture came too late for its target but is kept, so asking for it again would need no
    // download.
    EXPECT_EQ(loader.cachedImages.count(base + "old.png"), 1u);
    // stale.png is passed over: its target shows cached.png now.
    ASSERT_EQ(http.Last().url, base + "new.png");
    AnswerWithPicture(5);
    EXPECT_EQ(reused.PictureWidth(), 5);
    EXPECT_EQ(waiting.PictureWidth(), 9);
    // The three are cached.png, old.png and new.png.
    EXPECT_EQ(http.Count(), 3u);
    EXPECT_FALSE(loader.isRunning);
}

TEST_F(ImageLoaderTest, NextDownloadIsHandedOverAheadAndGoesOutTheMomentTheOneBeforeIsAnswered)
{
    LoaderItem a = scene.MakeItem("A"), b = scene.MakeItem("B"), c = scene.MakeItem("C");
    loader.LoadImageFromURL(a.picture, base + "a.png");
    loader.LoadImageFromURL(b.picture, base + "b.png");
    loader.LoadImageFromURL(c.picture, base + "c.png");
    EXPECT_EQ(http.Count(), 1u);
    // b.png has been handed to the client but not sent. It waits there for the answer to a.png,
    // while c.png is still with the loader alone.
    EXPECT_EQ(http.Held(), 1u);

    ASSERT_TRUE(http.Respond(0, 200, TestPictures::Png(1, 2)));
    // No frame ran: b.png went out from the client's side, and it alone is out.
    ASSERT_EQ(http.Count(), 2u);
    EXPECT_EQ(http.Last().url, base + "b.png");
    EXPECT_EQ(http.Unanswered(), 1u);
    EXPECT_EQ(http.Held(), 0u);
    // The reply to a.png has arrived, but no frame has taken it yet.
    EXPECT_EQ(a.PictureWidth(), 0);
    scene.Frames(2);
    EXPECT_EQ(a.PictureWidth(), 1);
    EXPECT_EQ(http.Held(), 1u) << "c.png waits behind b.png";

    // Both replies in before the next frame: shown in queue order, c.png sent meanwhile.
    ASSERT_TRUE(http.Respond(1, 200, TestPictures::Png(2, 2)));
    ASSERT_EQ(http.Count(), 3u);
    // Request 2 exists only because answering request 1 sent c.png. Two frames are then enough to
    // show both pictures.
    ASSERT_TRUE(http.Respond(2, 200, TestPictures::Png(3, 2)));
    scene.Frames(2);
    EXPECT_EQ(b.PictureWidth(), 2);
    EXPECT_EQ(c.PictureWidth(), 3);
    EXPECT_FALSE(c.SpinnerShown());
    EXPECT_EQ(http.Count(), 3u);
    EXPECT_FALSE(loader.HasWork());
    EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(ImageLoaderTest, RepliesOfTheRunningAndTheSentAheadDownloadInOneFrameAreTakenInTurn)
{
    LoaderItem a = scene.MakeItem("A"), b = scene.MakeItem("B"), c = scene.MakeItem("C");
    loader.LoadImageFromURL(a.picture, base + "a.png");
    loader.LoadImageFromURL(b.picture, base + "b.png");
    loader.LoadImageFromURL(c.picture, base + "c.png");
    // A failed reply also lets the waiting request out, so b.png can be answered in the next line
    // without a frame between them.
    ASSERT_TRUE(http.Respond(0, 404, "gone"));
    ASSERT_TRUE(http.Respond(1, 200, TestPictures::Png(2, 2)));
    scene.Frames(2);
    EXPECT_EQ(log.Count("Image Loading Error: "), 1u);
    EXPECT_FALSE(a.SpinnerShown());
    EXPECT_EQ(a.picture->GetTexture(), nullptr);
    EXPECT_EQ(b.PictureWidth(), 2);
    // c.png follows, one download again.
    ASSERT_EQ(http.Count(), 3u);
    EXPECT_EQ(http.Last().url, base + "c.png");
    EXPECT_EQ(http.Unanswered(), 1u);
    AnswerWithPicture(3);
    EXPECT_EQ(c.PictureWidth(), 3);
}

TEST_F(ImageLoaderTest, DownloadSentAheadForAnItemDestroyedMeanwhileIsCalledOffAndTheNextGoes)
{
    LoaderItem a = scene.MakeItem("A"), gone = scene.MakeItem("Gone"), c = scene.MakeItem("C");
    loader.LoadImageFromURL(a.picture, base + "a.png");
    loader.LoadImageFromURL(gone.picture, base + "gone.png");
    loader.LoadImageFromURL(c.picture, base + "c.png");
    // gone.png was already handed to the client at this point, so it still goes out when a.png is
    // answered.
    scene.engine.GetScene().Destroy(*gone.root);
    scene.Frame();
    ASSERT_TRUE(http.Respond(0, 200, TestPictures::Png(1, 2)));
    ASSERT_EQ(http.Last().url, base + "gone.png"); // out before the loader could know
    scene.Frames(2);

    EXPECT_EQ(a.PictureWidth(), 1);
    // Once the loader sees that the target is gone, it cancels the request and goes on to c.png
    // without waiting for a reply.
    EXPECT_TRUE(http.WasCancelled(1));
    // The client refuses to answer a cancelled request, so this picture cannot reach the loader
    // any more.
    EXPECT_FALSE(http.Respond(1, 200, TestPictures::Png(9, 2)));
    ASSERT_EQ(http.Last().url, base + "c.png");
    AnswerWithPicture(3);
    EXPECT_EQ(c.PictureWidth(), 3);
    EXPECT_EQ(loader.cachedImages.count(base + "gone.png"), 0u);
    EXPECT_FALSE(loader.HasWork());
}

TEST_F(ImageLoaderTest, ScreenChangeAfterTheNextDownloadWentOutDropsBothAndTheNewScreenGetsOnlyItsOwn)
{
    LoaderItem a = scene.MakeItem("A"), b = scene.MakeItem("B");
    loader.LoadImageFromURL(a.picture, base + "a.png");
    loader.LoadImageFromURL(b.picture, base + "b.png");
    ASSERT_TRUE(http.Respond(0, 200, TestPictures::Png(1, 2)));
    ASSERT_EQ(http.Count(), 2u);

    // The screen changes before a frame took either reply.
    loader.ClearQueue();
    // Request 0 was answered, but no frame had taken the reply, so it still counts as open and is
    // cancelled with the other.
    EXPECT_TRUE(http.WasCancelled(0));
    EXPECT_TRUE(http.WasCancelled(1));
    EXPECT_EQ(http.InFlight(), 0u);
    LoaderItem next = scene.MakeItem("Next");
    loader.LoadImageFromURL(next.picture, base + "b.png");
    // The new screen wants the same b.png, and gets a request of its own rather than the cancelled
    // one.
    ASSERT_EQ(http.Count(), 3u);
    EXPECT_EQ(http.Last().url, base + "b.png");
    EXPECT_FALSE(http.Respond(1, 200, TestPictures::Png(5, 2)));
    AnswerWithPicture(7);
    scene.Frames(2);

    EXPECT_EQ(next.PictureWidth(), 7);
    EXPECT_EQ(a.picture->GetTexture(), nullptr);
    EXPECT_EQ(b.picture->GetTexture(), nullptr);
    EXPECT_EQ(loader.cachedImages.count(base + "a.png"), 0u);
    // The one cached picture is the b.png that the new screen asked for, 7 wide and not 5.
    EXPECT_EQ(loader.cachedImages.size(), 1u);
    EXPECT_FALSE(loader.HasWork());
}

// Pictures decode behind the frame thread while the next one downloads.
class ImageLoaderPipelineTest : public ImageLoaderTest {
protected:
    ImageLoaderPipelineTest() { scene.UseDecoder(&decoder); }

    // Runs one frame, in which the loader takes the reply and gives it to the decoder. Nothing is
    // shown until the test calls Finish and runs another frame, unlike after AnswerWithPicture.
    void Answer(std::size_t index, int width) {
        ASSERT_TRUE(http.Respond(index, 200, TestPictures::Png(width, 2)));
        scene.Frame();
    }

    ScriptedPictureDecoder decoder;
};

TEST_F(ImageLoaderPipelineTest, NextPictureDownloadsWhileTheLastDecodesAndResultsShowInQueueOrder) {
    LoaderItem a = scene.MakeItem("A"), b = scene.MakeItem("B"), c = scene.MakeItem("C");
    loader.LoadImageFromURL(a.picture, base + "a.png");
    loader.LoadImageFromURL(b.picture, base + "b.png");
    loader.LoadImageFromURL(c.picture, base + "c.png");

    Answer(0, 1);
    // a.png decodes; b.png downloads meanwhile, and it is the only download in flight.
    ASSERT_EQ(decoder.Count(), 1u);
    ASSERT_EQ(http.Count(), 2u);
    EXPECT_EQ(http.Unanswered(), 1u);
    EXPECT_EQ(http.Last().url, base + "b.png");
    EXPECT_EQ(a.PictureWidth(), 0);
    EXPECT_TRUE(a.SpinnerShown());
    EXPECT_EQ(loader.PicturesDecoding(), 1u);
    // a.png has left the download queue as soon as its decoding began, so b.png is now at the
    // front.
    EXPECT_EQ(loader.imagesLoadingQueue.front().url, base + "b.png");

    Answer(1, 2);
    // c.png is no picture; it and b.png are decoded before a.png is.
    ASSERT_EQ(http.Last().url, base + "c.png");
    // The loader does not judge the body itself: this text goes to the decoder like any picture,
    // which makes the third job.
    ASSERT_TRUE(http.Respond(2, 200, "<html>no picture</html>"));
    scene.Frame();
    ASSERT_EQ(decoder.Count(), 3u);
    // Finished in reverse, 2 then 1, with 0 still open, so that order of decoding and order of the
    // queue differ.
    ASSERT_TRUE(decoder.Finish(2));
    ASSERT_TRUE(decoder.Finish(1));
    scene.Frame();
    // Nothing is shown out of turn: everything waits for a.png.
    EXPECT_EQ(b.PictureWidth(), 0);
    EXPECT_TRUE(b.SpinnerShown());
    EXPECT_TRUE(c.SpinnerShown());
    // Even the failure of c.png is held back until the pictures before it have been shown.
    EXPECT_EQ(log.Count("Image Loading Error: "), 0u);
    EXPECT_TRUE(loader.HasWork());
    // isRunning covers the downloads, which are over. HasWork also counts pictures being decoded
    // or waiting to be shown, so it is the one to ask whether everything is finished.
    EXPECT_FALSE(loader.isRunning);

    ASSERT_TRUE(decoder.Finish(0));
    // One frame is enough for all three results, since the two behind a.png were only waiting for
    // it.
    scene.Frame();
    EXPECT_EQ(a.PictureWidth(), 1);
    EXPECT_EQ(b.PictureWidth(), 2);
    EXPECT_FALSE(a.SpinnerShown());
    EXPECT_FALSE(b.SpinnerShown());
    EXPECT_EQ(c.PictureWidth(), 0);
    EXPECT_FALSE(c.SpinnerShown());
    EXPECT_EQ(log.Count("Image Loading Error: "), 1u);
    EXPECT_EQ(loader.cachedImages.size(), 2u);
    EXPECT_FALSE(loader.HasWork());
    EXPECT_EQ(decoder.Pending(), 0u);
}

TEST_F(ImageLoaderPipelineTest, ScreenChangeDropsPicturesStillDecoding) {
    LoaderItem a = scene.MakeItem("A"), b = scene.MakeItem("B"), next = scene.MakeItem("Next");
    loader.LoadImageFromURL(a.picture, base + "a.png");
    loader.LoadImageFromURL(b.picture, base + "b.png");
    Answer(0, 1);
    ASSERT_EQ(http.Last().url, base + "b.png");

    loader.ClearQueue();
    // Decoding 0 belongs to a.png and request 1 to b.png, so the screen change reaches both
    // stages.
    EXPECT_TRUE(decoder.WasCancelled(0));
    EXPECT_TRUE(http.WasCancelled(1));
    EXPECT_FALSE(loader.HasWork());
    // The new screen's picture starts at once; the old one's decoding shows nothing.
    loader.LoadImageFromURL(next.picture, base + "next.png");
    EXPECT_EQ(http.Last().url, base + "next.png");
    // Ends the decoding of the dropped a.png. Neither the item nor the cache may show any sign of
    // it afterwards.
    decoder.Finish(0);
    // Request 2 is next.png, after a.png and b.png. Its decoding is number 1, because b.png never
    // got as far as the decoder.
    Answer(2, 7);
    decoder.Finish(1);
    scene.Frame();
    EXPECT_EQ(a.PictureWidth(), 0);
    EXPECT_EQ(loader.cachedImages.count(base + "a.png"), 0u);
    EXPECT_EQ(next.PictureWidth(), 7);
    EXPECT_FALSE(loader.HasWork());
}

TEST_F(ImageLoaderPipelineTest, SameAddressWaitingForItsDecodingIsNotFetchedAgain) {
    LoaderItem first = scene.MakeItem("First"), second = scene.MakeItem("Second"), other = scene.MakeItem("Other");
    loader.LoadImageFromURL(first.picture, base + "same.png");
    loader.LoadImageFromURL(second.picture, base + "same.png");
    loader.LoadImageFromURL(other.picture, base + "other.png");
    Answer(0, 4);
    // The second entry waits for the first download's picture; other.png downloads.
    ASSERT_EQ(http.Count(), 2u);
    EXPECT_EQ(http.Last().url, base + "other.png");
    decoder.Finish(0);
    scene.Frame();
    EXPECT_EQ(first.PictureWidth(), 4);
    EXPECT_EQ(second.PictureWidth(), 4);
    // One decoding serves both items, which share a single texture object.
    EXPECT_EQ(first.picture->GetTexture(), second.picture->GetTexture());
    EXPECT_FALSE(second.SpinnerShown());
    Answer(1, 6);
    // other.png is decoding number 1, which shows that the repeated address was not handed to the
    // decoder a second time.
    decoder.Finish(1);
    scene.Frame();
    EXPECT_EQ(other.PictureWidth(), 6);
    EXPECT_EQ(http.Count("same.png"), 1u);
}

}  // namespace
