// A lesson video in the college binary, headless, against a real college-server serving
// the demo's videos: it plays in landscape, pauses, seeks, shows the picture libmpv draws,
// closes by the back key, and libmpv is mapped only once a video opens.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/ui/VideoFrame.h"
#include "platform/image/ImageDecoder.h"
#include "platform/media/MpvVideoPlayer.h"
#include "tests/shell/integration/Processes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Signs in and walks from Home through the first topic to its first course, ending on the scrolled
// Course screen. It closes with a newline, so the tests append their lesson commands directly.
std::string SignInAndOpenTheFirstCourse() {
    return "offerwall connect hold\nfb-account fb-1001\nfb-login ok\nwait-idle\ntap FacebookLoginButton\nwait-idle\n"
           "expect-screen Home\ntap TopicsButton\nwait-idle\ntap TopicItem#1\nwait-idle\ntap CourseItem#1\nwait-idle\n"
           "expect-screen Course\ndrag CourseScroll 0 -600\nwait-idle\n";
}

// Plain ints and not bytes, so that the differences in Near can be negative.
struct Rgb {
    int r, g, b;
};
// Each channel is compared by itself and the tolerance is included: with 4, a red of 200 matches
// 196 but not 195.
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string Show(Rgb c) { return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")"; }

// The first video at 3 s as libmpv draws it from the file at the landscape screen's size,
// paused there: the middle of each bar.
std::vector<Rgb> ReferenceBars() {
    // Runs the player inside the test process, without app or server. On a missing backend it
    // records a failure and returns an empty list, because a gtest ASSERT cannot leave a function
    // that returns a value; the caller's check for six bars then ends the test.
    MediaBackendOptions options;
    std::string error;
    auto backend = MpvVideoPlayer::ModuleFactory(COLLEGE_MEDIA_MODULE)(options, &error);
    EXPECT_TRUE(backend) << error;
    if (!backend) return {};
    // Size and pause are set before loading, so the video does not run on from its start while the
    // loop below waits.
    backend->SetShownSize(1280, 720);
    backend->SetPaused(true);
    // The video is found beside the server binary: "/b/college-server" gives
    // "/b/lesson-videos/lesson-video-1.webm".
    backend->Load(std::string(COLLEGE_SERVER_BINARY).substr(0, std::string(COLLEGE_SERVER_BINARY).rfind('/')) +
                  "/lesson-videos/lesson-video-1.webm",
                  MediaSource::thisMachine);
    VideoFrame frame;
    // Only what follows the player's taking of the seek: the load's restart may come after it is sent.
    bool loaded = false, sent = false, taken = false, restarted = false, drawn = false;
    // The flags form a chain: loaded allows the seek to be sent, a non-zero `sought` event after
    // that marks it as taken, and only then do a restart and a new picture count. After 15 seconds
    // the loop gives up, and the bars are read from whatever was drawn last.
    for (auto deadline = Clock::now() + std::chrono::seconds(15); Clock::now() < deadline && !(restarted && drawn);) {
        std::vector<MediaEvent> events;
        backend->TakeEvents(events);
        for (const auto& e : events) {
            loaded |= e.kind == MediaEventKind::loaded;
            taken |= sent && e.kind == MediaEventKind::sought && e.value != 0;
            restarted |= taken && e.kind == MediaEventKind::restarted;
        }
        if (loaded && !sent) {
            backend->Seek(3);
            sent = true;
        }
        // RenderIfNew stands first so that it runs on every round. Behind `taken` it would be
        // skipped until the seek was taken.
        drawn |= backend->RenderIfNew(frame) && taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Goes on rendering for at least 100 ms, so that a newer picture arriving after the first one
    // still ends up in `frame`.
    for (int i = 0; i < 50; ++i) {
        backend->RenderIfNew(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<Rgb> bars;
    for (int i = 0; i < 6; ++i) {
        // The picture has six bars side by side, so the middle of bar i is at (2i+1)/12 of the
        // width: at 1280 that is 106 for the first and 1173 for the last. The row is 720 / 12 * 5
        // = 300.
        std::uint32_t p = frame.PixelAt(frame.width * (2 * i + 1) / 12, frame.height / 12 * 5);
        // The pixel is packed with red in bits 16 to 23, green in 8 to 15 and blue in the lowest
        // eight.
        bars.push_back({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
    }
    return bars;
}

// Linux lists the files mapped into a process here. If the process is gone the result is empty, so
// a caller must rule that out before it concludes that a library is absent.
std::string MappedLibraries(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class VideoRoad : public ::testing::Test {
protected:
    // Each test starts its own server with its own database, unlike the suites built on
    // ServerRoad, so a test may rewrite the lessons without touching the others.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(serverFolder.Path(), &error)) << error;
    }
    // Valid only after SetUp, since the server's ports and certificate are known once it is ready.
    // Screenshots go straight into `folder`, where the tests read them by name.
    std::vector<std::string> Arguments() const {
        return server.AppArguments(folder.Path() / "data",
                                   {"--set", "offerwallConnectAtStart=false", "--screenshots", folder.Path().string()});
    }
    // Runs a script and reads the process's mapped libraries during its `sleep`.
    std::string MapsDuring(const std::string& script) {
        // RunCollege returns only after the app has ended, so the child is started by hand here to
        // look at it while it is alive. The script must echo READY-TO-LOOK and then sleep.
        std::ofstream(folder.Path() / "maps.script") << script;
        std::vector<std::string> argv = {COLLEGE_BINARY, "--headless", "--config", std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json",
                                         "--script", (folder.Path() / "maps.script").string()};
        for (const auto& a : Arguments()) argv.push_back(a);
        ChildProcess child;
        std::string error;
        EXPECT_TRUE(child.Start(argv, folder.Path() / "maps.out", folder.Path() / "maps.err", &error)) << error;
        std::string maps;
        // Ends at the marker, when the child ends or after 30 seconds. In the last two cases
        // `maps` stays empty.
        for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline && child.Running();) {
            // The file is read every 20 ms, while the scripts sleep for half a second after the
            // marker, which leaves time to read the maps before the app goes on.
            if (ReadText(folder.Path() / "maps.out").find("READY-TO-LOOK") != std::string::npos) {
                maps = MappedLibraries(child.Pid());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Wait also works if the loop above already saw the child end, because Running has kept
        // the exit code. A timeout gives none, which is unequal to 0 and fails.
        EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 0) << ReadText(folder.Path() / "maps.err");
        return maps;
    }

    // Members are destroyed in reverse order: the server is stopped first, and then the folders it
    // writes to are removed.
    TempFolder serverFolder{"college-video-server"};
    TempFolder folder{"college-video"};
    ServerProcess server;
};

// Compares the app's screen with a picture drawn by the same player outside the app. Both are
// paused at 3 seconds, so the comparison does not depend on how fast the machine is.
TEST_F(VideoRoad, LessonOnePlaysInLandscapePausesSeeksShowsLibmpvsPictureAndClosesByTheBackKey) {
    const std::vector<Rgb> reference = ReferenceBars();
    ASSERT_EQ(reference.size(), 6u);
    auto run = RunCollege(folder.Path(),
                          SignInAndOpenTheFirstCourse() +
                              "tap LessonButton#1\n"
                              "expect-visible VideoContainer\n"
                              "expect-video playing\n"
                              "wait-video-frame\n"
                              "screenshot playing.png\n"
                              "tap VideoSurface\n"
                              "expect-video paused\n"
                              "video-seek 3\n"
                              "wait-video-frame\n"
                              "expect-text VideoElapsed 0:03\n"
                              "expect-text VideoTotal 0:10\n"
                              "screenshot at-3s.png\n"
                              "tap VideoSurface\n"
                              "expect-video playing\n"
                              "back\n"
                              "expect-video stopped\n"
                              "expect-hidden VideoContainer\n"
                              "expect-screen Course\n",
                          Arguments(), std::chrono::seconds(60));
    ASSERT_EQ(run.exitCode, 0) << run.Output();

    // Landscape exactly while open.
    std::vector<std::string> orientations;
    // Exactly two changes are expected: to landscape when the video opens and back to portrait
    // when it closes.
    for (const auto& r : run.OfKind("orientation")) orientations.push_back(r.value("orientation", ""));
    EXPECT_EQ(orientations, (std::vector<std::string>{"landscapeLeft", "portrait"}));

    for (const char* name : {"playing.png", "at-3s.png"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto picture = DecodePng(ReadText(folder.Path() / name), &error);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(picture->width, 1280) << "drawn in landscape, as the window is";
        EXPECT_EQ(picture->height, 720);
        // The first screenshot is taken while the video plays, at no fixed moment, so only its
        // size can be checked.
        if (std::string(name) != "at-3s.png") continue;
        // The video fills the landscape screen (both 16:9): the bars are where libmpv has them.
        for (int i = 0; i < 6; ++i) {
            // The same points as in ReferenceBars; the two formulas have to stay alike.
            const int x = picture->width * (2 * i + 1) / 12, y = picture->height / 12 * 5;
            // Four bytes per pixel, row after row: the first bar's point (106, 300) starts at (300
            // * 1280 + 106) * 4 = 1536424.
            const std::uint8_t* p = &picture->rgba[(static_cast<std::size_t>(y) * picture->width + x) * 4];
            Rgb shown{p[0], p[1], p[2]};
            EXPECT_TRUE(Near(shown, reference[i], 4)) << "bar " << i << ": " << Show(shown) << " against " << Show(reference[i]);
        }
    }

    // The player's trace: its states and place, never the video's address.
    std::vector<std::string> events;
    // `source` may name the server, but the path to the lesson must not appear in any field of the
    // record.
    for (const auto& r : run.OfKind("video")) {
        events.push_back(r.value("event", ""));
        EXPECT_EQ(r.dump().find("/media/lesson/"), std::string::npos) << r.dump();
        EXPECT_EQ(r.value("source", ""), server.BaseUrl());
    }
    // The first tap gives "pause", the seek "seeked" and the second tap "resume". The back key
    // accounts for the last two, a pause followed by the stop.
    EXPECT_EQ(events, (std::vector<std::string>{"open", "first_frame", "pause", "seeked", "resume", "pause", "stop"}));
    for (const auto& r : run.OfKind("video"))
        if (r.value("event", "") == "seeked") {
            // A record without a position reads as -1 and fails.
            EXPECT_NEAR(r.value("position", -1.0), 3, 0.05);
        }
}

// Checks direction, step and lower limit of the keys. From 3 s, left goes five seconds on to 8,
// right returns to 3, and another right would be -2 but stops at 0. The video is paused
// throughout, so the elapsed text changes by the keys alone.
TEST_F(VideoRoad, TheArrowKeysOnTheFocusedSeekBarMoveTheVideoTheWayItsKnobGoes) {
    auto run = RunCollege(folder.Path(),
                          SignInAndOpenTheFirstCourse() +
                              "tap LessonButton#1\n"
                              "expect-video playing\n"
                              "wait-video-frame\n"
                              "tap VideoSurface\n"
                              "expect-video paused\n"
                              "video-seek 3\n"
                              "wait-video-frame\n"
                              // The picture (its pause and play) comes first, then the bar under it.
                              "key tab\n"
                              "expect-focus VideoSurface\n"
                              "key tab\n"
                              "expect-focus VideoSeekbar\n"
                              // The bar runs from the right end: left goes on, right goes back.
                              "key left\n"
                              "wait-video-frame\n"
                              "expect-text VideoElapsed 0:08\n"
                              "key right\n"
                              "wait-video-frame\n"
                              "expect-text VideoElapsed 0:03\n"
                              // Not before the start.
                              "key right\n"
                              "wait-video-frame\n"
                              "expect-text VideoElapsed 0:00\n"
                              "expect-focus VideoSeekbar\n"
                              "expect-video paused\n"
                              "back\n"
                              "expect-video stopped\n",
                          Arguments(), std::chrono::seconds(60));
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    // The texts on screen show whole seconds; the trace gives the exact positions.
    std::vector<double> sought;
    for (const auto& r : run.OfKind("video"))
        if (r.value("event", "") == "seeked") sought.push_back(r.value("position", -1.0));
    // The first 3 comes from `video-seek`, the other three from the keys. The sizes are compared
    // before the loop indexes both lists.
    const std::vector<double> expected = {3, 8, 3, 0};
    ASSERT_EQ(sought.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(sought[i], expected[i], 0.05) << i;
}

// Two separate runs follow the same walk, one stopping before the lesson and one opening it, so
// the video is the only difference between the two lists of mapped files.
TEST_F(VideoRoad, LibmpvIsMappedOnlyOnceAVideoOpens) {
    const std::string walk = SignInAndOpenTheFirstCourse();
    const std::string withoutVideo = MapsDuring(walk + "echo READY-TO-LOOK\nsleep 0.5\n");
    // An empty text would pass the two checks for absence below without proving anything.
    ASSERT_FALSE(withoutVideo.empty());
    EXPECT_EQ(withoutVideo.find("libmpv"), std::string::npos);
    EXPECT_EQ(withoutVideo.find("college-media"), std::string::npos);
    // Finding libmpv here also shows that the search text is the right one for the checks above.
    const std::string withVideo = MapsDuring(walk + "tap LessonButton#1\nexpect-video playing\necho READY-TO-LOOK\nsleep 0.5\nback\n");
    EXPECT_NE(withVideo.find("libmpv"), std::string::npos);

    // --help loads nothing beyond the program's own libraries.
    ChildProcess help;
    std::string error;
    // LD_DEBUG=files makes the dynamic loader report the files it loads on standard error. `env`
    // sets it for this one child, and is given by its full path because the spawn does not search
    // PATH.
    ASSERT_TRUE(help.Start({"/usr/bin/env", "LD_DEBUG=files", COLLEGE_BINARY, "--help"}, folder.Path() / "help.out",
                           folder.Path() / "help.err", &error))
        << error;
    ASSERT_EQ(help.Wait(std::chrono::seconds(10)), 0);
    const std::string loaded = ReadText(folder.Path() / "help.err");
    // Proves that the loader did report something, so that the missing libmpv in the next check
    // has a meaning.
    EXPECT_NE(loaded.find("calling init"), std::string::npos) << "LD_DEBUG said nothing";
    EXPECT_EQ(loaded.find("libmpv"), std::string::npos);
}

TEST_F(VideoRoad, AYoutubeLessonWithoutYtDlpSaysSoInTheContainerAndClosesCleanly) {
    // A real deployment's lesson: a YouTube address, here on a machine without yt-dlp.
    sqlite3* db = nullptr;
    // Changes the lesson directly in the running server's database, before the app asks for it;
    // the timeout allows for the server holding a lock.
    ASSERT_EQ(sqlite3_open((serverFolder.Path() / "college.db").string().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE lessons SET video_url = 'https://www.youtube.com/watch?v=abcdefghijk' WHERE course_id = 1 AND sort_order = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto arguments = Arguments();
    // A path that does not exist gives the same result on machines that do have yt-dlp installed.
    arguments.insert(arguments.end(), {"--set", "youtubeProgram=/nonexistent/yt-dlp"});
    // The error has to replace the loading screen, and the back key must still close the container
    // as it does for a video that plays.
    auto run = RunCollege(folder.Path(),
                          SignInAndOpenTheFirstCourse() +
                              "tap LessonButton#1\n"
                              "expect-video error\n"
                              "expect-visible VideoMessage\n"
                              "expect-text VideoMessage لا يمكن تشغيل فيديوهات يوتيوب على هذا الجهاز: برنامج yt-dlp غير مثبت\n"
                              "expect-hidden VideoLoadingScreen\n"
                              "back\n"
                              "expect-video stopped\n"
                              "expect-hidden VideoContainer\n",
                          arguments, std::chrono::seconds(60));
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    auto video = run.OfKind("video");
    ASSERT_FALSE(video.empty());
    // The first video record already carries the failure. Its source is cut to scheme and host, so
    // the address of the lesson's video stays out of it.
    EXPECT_EQ(video.front().value("failure", ""), "youtube_unavailable");
    EXPECT_EQ(video.front().value("source", ""), "https://www.youtube.com");
}

}  // namespace
