// The real player: libmpv through the media module, playing the demo server's lesson
// videos over loopback HTTP. Reference pictures come from libmpv itself, reading the same
// file from disk.

#include "platform/media/MpvVideoPlayer.h"
#include "server/CourseServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Both sides of each comparison start from this folder: ReferenceAt opens its files from disk and
// the demo server serves them as lesson videos.
const fs::path videoDir = COLLEGE_LESSON_VIDEO_DIR;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error, so a caller that needs content has to check the size.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Signed ints, so that Near can subtract channels without wrapping.
struct Rgb {
    int r, g, b;
};
// The top byte is ignored: 0x00ff8000 becomes (255, 128, 0).
Rgb ToRgb(std::uint32_t pixel) { return {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)}; }
// Each channel is judged alone and the limit is inclusive. With a tolerance of 3, (252, 3, 0) is
// near (255, 0, 0), but (251, 0, 0) is not.
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string Show(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The middle of each of the six colour bars of the test picture, above the moving band.
std::vector<Rgb> BarColours(const VideoFrame& frame) {
    std::vector<Rgb> colours;
    // Six bars make twelve half-bars, and the odd ones are the middles. At 640x360 the columns run
    // from 640 * 1 / 12 = 53 to 640 * 11 / 12 = 586, all on row 360 / 12 * 5 = 150. The positions
    // follow the frame's size, so pictures drawn at different sizes are sampled at the same
    // places.
    for (int i = 0; i < 6; ++i) colours.push_back(ToRgb(frame.PixelAt(frame.width * (2 * i + 1) / 12, frame.height / 12 * 5)));
    return colours;
}

// The demo server in-process, once for all the cases, with the build's lesson videos.
class RealVideoPlayerTest : public ::testing::Test {
protected:
    // googletest runs this once per suite, and the suites derived from this fixture inherit it, so
    // each of them starts its own server in a freshly emptied folder of the same name.
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("college-video-test-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        CourseServer::Settings settings;
        settings.config.loginPayloadKey = "test-key";
        settings.config.providerSecret = "test-provider-secret";
        settings.config.rewardSecret = "test-reward-secret";
        settings.dbPath = (folder / "college.db").string();
        settings.dataDir = folder.string();
        settings.enableTls = false;
        settings.lessonVideoDir = videoDir.string();
        // Swallows the server's log lines, keeping the test output readable.
        settings.log = [](const std::string&) {};
        server = new CourseServer(settings);
        // An empty result means the server started; otherwise it holds the reason, which the
        // assertion prints.
        auto failure = server->Start();
        ASSERT_FALSE(failure) << *failure;
    }
    static void TearDownTestSuite() {
        // The server goes before the folder, because its database and data directory are inside
        // it.
        delete server;
        server = nullptr;
        // With an error_code, remove_all reports a failed removal there instead of throwing out of
        // the teardown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Takes its base address from the running server, so it can be called only between
    // SetUpTestSuite and TearDownTestSuite.
    static std::string Lesson(int id) { return server->BaseUrl() + "/media/lesson/" + std::to_string(id) + ".webm"; }

    static MpvVideoPlayerSettings Settings() {
        MpvVideoPlayerSettings settings;
        settings.modulePath = COLLEGE_MEDIA_MODULE;
        settings.backend.audio = false;
        // Shorter than the 15 and 20 second waits of the cases, so that a stalled connection can
        // time out before the wait on it does.
        settings.backend.networkTimeoutSeconds = 5;
        return settings;
    }

    // Frames (Refresh) until `done`, at most `seconds` of real time.
    static bool Until(IVideoPlayer& player, const std::function<bool()>& done, double seconds = 15) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        // The condition is tested before the clock, so one that the last Refresh made true still
        // counts, and one that is already true returns without refreshing. A condition that is
        // always false turns this into a plain run of refreshes for the given time, which some
        // cases use to see that nothing changes.
        while (!done()) {
            if (Clock::now() > deadline) return false;
            player.Refresh();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The state alone is not enough: callers read the frame straight afterwards, so there must be
    // one and loading must be over.
    static bool Playing(IVideoPlayer& player) {
        return Until(player, [&] { return player.State() == VideoPlayerState::playing && !player.Loading() && player.Frame(); });
    }
    // Leaves the state out, so it also serves a paused player after a seek. A true result means
    // Frame() is not null.
    static bool Settled(IVideoPlayer& player) {
        return Until(player, [&] { return !player.Loading() && player.Frame(); });
    }

    // The picture at `seconds` as libmpv draws it from the file on disk, paused there (at
    // its own size, or to fit the shown size given).
    static std::vector<Rgb> ReferenceAt(const fs::path& file, double seconds, int shownWidth = 0, int shownHeight = 0) {
        MediaBackendOptions options;
        options.audio = false;
        std::string error;
        // ModuleFactory gives a factory for the module, which is called at once. This drives the
        // backend directly, without the MpvVideoPlayer under test, so that the reference does not
        // depend on that class's own handling.
        auto backend = MpvVideoPlayer::ModuleFactory(COLLEGE_MEDIA_MODULE)(options, &error);
        EXPECT_TRUE(backend) << error;
        // The empty result fails a caller's check for six bars.
        if (!backend) return {};
        // Size and pause are set before the load, so that the first picture already has the right
        // size and playback does not run on from the start.
        backend->SetShownSize(shownWidth, shownHeight);
        backend->SetPaused(true);
        backend->Load(file.string(), MediaSource::thisMachine);
        VideoFrame frame;
        // A restart or a picture counts only once the player has taken the seek: the load's
        // own restart and first picture can still be on their way when it is sent.
        // The load's own restart can also come after the seek was taken: the seek's is the
        // one at the place sought.
        bool loaded = false, sent = false, taken = false, restartSeen = false, restarted = false, drawn = false;
        // No real position, so nothing matches before the first position event. Even for a seek to
        // 0 the distance is 1, which is over the 0.25 allowed below.
        double position = -1;
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline && !(restarted && drawn)) {
            std::vector<MediaEvent> events;
            backend->TakeEvents(events);
            for (const auto& e : events) {
                if (e.kind == MediaEventKind::loaded) loaded = true;
                // A value of 0 means the seek was not taken, and restarts then go on being
                // ignored.
                if (e.kind == MediaEventKind::sought && sent) taken = e.value != 0;
                if (e.kind == MediaEventKind::position) position = e.value;
                if (e.kind == MediaEventKind::restarted && taken) restartSeen = true;
            }
            // Tested after the whole batch, since the position may be reported later than the
            // restart it belongs to. For a seek to 3, the load's restart at position 0 is 3 away
            // and is passed over; a later position of 2.9 is 0.1 away and accepted. restartSeen
            // stays set meanwhile, so the restart need not come again.
            if (restartSeen && !restarted && std::abs(position - seconds) < 0.25) {
                restarted = true;
                backend->Redraw();  // what was drawn before is dropped
            }
            // The seek waits for the loaded event and is sent only once.
            if (loaded && !sent) {
                backend->Seek(seconds);
                sent = true;
            }
            // RenderIfNew stands first so that it runs on every turn. Pictures from before the
            // restart are thereby taken and not counted, and cannot be mistaken for the sought
            // one.
            if (backend->RenderIfNew(frame) && restarted) drawn = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // EXPECT, because googletest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(restarted && drawn) << "libmpv did not show " << file << " at " << seconds << " s";
        // One more turn for a picture that arrives after the restart.
        for (int i = 0; i < 50; ++i) {
            backend->RenderIfNew(frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return BarColours(frame);
    }

    // Shared by the derived suites as well: they are the same variables, set anew by each suite's
    // setup.
    static inline fs::path folder;
    static inline CourseServer* server = nullptr;
};

// Works in two steps: the reference is first compared loosely with the ideal colours, then the
// player closely with the reference. An error in the reference thus shows up by itself and not as
// a fault of the player.
TEST_F(RealVideoPlayerTest, ALessonVideoShowsTheTestPictureAtTheSoughtPlaceAsLibmpvDrawsIt) {
    const std::vector<Rgb> reference = ReferenceAt(videoDir / "lesson-video-1.webm", 3);
    ASSERT_EQ(reference.size(), 6u);
    // The test source's bars, red to cyan (a sanity check of the reference itself).
    const std::vector<Rgb> bars = {{255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
    // 48 leaves room for what encoding and colour conversion change: a full channel may read 207
    // to 255, an empty one 0 to 48. The player's comparison below allows only 3, as both sides
    // decode the same file.
    for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_TRUE(Near(reference[i], bars[i], 48)) << i << ": " << Show(reference[i]);

    MpvVideoPlayer player(Settings());
    player.Play(Lesson(1));
    ASSERT_TRUE(Playing(player)) << VideoPlayerStateName(player.State());
    EXPECT_EQ(player.Frame()->width, 640);
    EXPECT_EQ(player.Frame()->height, 360);
    EXPECT_NEAR(player.Duration(), 10, 0.2);
    player.Pause();
    player.Seek(3);
    ASSERT_TRUE(Settled(player));
    // About 100 ms more of refreshes, like the end of ReferenceAt, so that a picture arriving
    // after loading has ended is the one compared.
    for (int i = 0; i < 50; ++i) {
        player.Refresh();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NEAR(player.Position(), 3, 0.05);
    const std::vector<Rgb> shown = BarColours(*player.Frame());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(Near(shown[i], reference[i], 3)) << "bar " << i << ": " << Show(shown[i]) << " against " << Show(reference[i]);
}

// Pictures are drawn at the size they are shown (aspect kept, never past the largest
// frame), again at once when that size changes while paused, with the same colours.
TEST_F(RealVideoPlayerTest, PicturesAreDrawnAtTheSizeTheyAreShown) {
    MpvVideoPlayer player(Settings());
    player.SetShownSize(1280, 720);
    player.Play(Lesson(1));
    ASSERT_TRUE(Playing(player));
    EXPECT_EQ(player.Frame()->width, 1280) << "the first picture is already at the shown size";
    EXPECT_EQ(player.Frame()->height, 720);
    player.Pause();
    player.Seek(3);
    ASSERT_TRUE(Settled(player));
    struct Case {
        int shownWidth, shownHeight, width, height;
    };
    // The video is 640x360. A box of 1280x800 allows a scale of 2 across and 2.22 down; the
    // smaller wins and gives 1280x720. 320x400 gives 0.5 and so 320x180. 4000x2250 would scale by
    // 6.25, but is held to 1920x1080.
    const Case cases[] = {
        {1280, 800, 1280, 720},  // a taller box: bars above and below
        {320, 400, 320, 180},
        {4000, 2250, 1920, 1080},  // the largest frame
        {0, 0, 640, 360},          // unknown: the video's own size
    };
    for (const Case& c : cases) {
        player.SetShownSize(c.shownWidth, c.shownHeight);
        // Nothing is played or sought between the cases, so the new size alone has to bring the
        // new picture. The first case already has its size from before and passes at once.
        EXPECT_TRUE(Until(player, [&] { return player.Frame()->width == c.width && player.Frame()->height == c.height; }, 5))
            << c.shownWidth << "x" << c.shownHeight << " gave " << player.Frame()->width << "x" << player.Frame()->height;
        // Drawn for the same box, so that scaling affects both pictures alike and the tolerance of
        // 3 still holds.
        const std::vector<Rgb> reference = ReferenceAt(videoDir / "lesson-video-1.webm", 3, c.shownWidth, c.shownHeight);
        ASSERT_EQ(reference.size(), 6u);
        const std::vector<Rgb> shown = BarColours(*player.Frame());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(Near(shown[i], reference[i], 3)) << c.width << " bar " << i << ": " << Show(shown[i]) << " against "
                                                         << Show(reference[i]);
    }
    EXPECT_NEAR(player.Position(), 3, 0.05) << "drawing again does not move the paused place";
}

TEST_F(RealVideoPlayerTest, PauseHoldsThePlaceSeekMovesItAndStopReleasesThePlayer) {
    MpvVideoPlayer player(Settings());
    player.Play(Lesson(1));
    ASSERT_TRUE(Playing(player));
    // Moves away from the start, so that a pause which jumped back to 0 would be noticed.
    ASSERT_TRUE(Until(player, [&] { return player.Position() > 0.3; }));
    player.Pause();
    ASSERT_TRUE(Until(player, [&] { return !player.Loading(); }));
    // A picture already on its way may still come; after that, nothing.
    Until(player, [] { return false; }, 0.2);
    const double held = player.Position();
    // Read only after the 0.2 s above, so a picture that was under way at the pause is already
    // counted in it.
    const std::uint64_t serial = player.Frame()->serial;
    Until(player, [] { return false; }, 0.5);
    EXPECT_NEAR(player.Position(), held, 0.05);
    EXPECT_EQ(player.Frame()->serial, serial) << "a paused video draws nothing new";

    player.Seek(7);
    ASSERT_TRUE(Settled(player));
    EXPECT_NEAR(player.Position(), 7, 0.1);
    EXPECT_GT(player.Frame()->serial, serial) << "the picture at the new place is drawn while paused";
    player.Resume();
    // Going past 7.3 shows that time runs on from the sought place and not from where the video
    // was first paused.
    ASSERT_TRUE(Until(player, [&] { return player.Position() > 7.3; }));

    player.Stop();
    EXPECT_EQ(player.State(), VideoPlayerState::stopped);
    EXPECT_EQ(player.Frame(), nullptr);
    EXPECT_FALSE(player.HasPlayer());
    // Stop gives up the player at once, but the release may finish later; the refreshes here give
    // it time to reach zero.
    EXPECT_TRUE(Until(player, [&] { return player.Releasing() == 0; }));
}

// Play is called again without waiting, so the first load is still open when the second begins.
// Both the address and the picture are then checked.
TEST_F(RealVideoPlayerTest, ASecondVideoOpenedWhileTheFirstLoadsIsTheOneShown) {
    const std::vector<Rgb> second = ReferenceAt(videoDir / "lesson-video-2.webm", 0);
    MpvVideoPlayer player(Settings());
    player.Play(Lesson(1));
    player.Play(Lesson(2));  // the course's second lesson: the second video
    ASSERT_TRUE(Playing(player));
    EXPECT_EQ(player.Address(), Lesson(2));
    player.Pause();
    // Goes back to 0, where the reference was taken, since playback has moved on by then.
    player.Seek(0);
    ASSERT_TRUE(Settled(player));
    EXPECT_TRUE(Near(BarColours(*player.Frame())[0], second[0], 8)) << Show(BarColours(*player.Frame())[0]);

    // Closed while loading: nothing is drawn and the player goes.
    player.Play(Lesson(1));
    player.Stop();
    // Gives a picture from the abandoned load time to turn up, if one were still coming.
    Until(player, [] { return false; }, 0.3);
    EXPECT_EQ(player.Frame(), nullptr);
    EXPECT_TRUE(Until(player, [&] { return player.Releasing() == 0; }));
}

TEST_F(RealVideoPlayerTest, QuittingWhilePlayingEndsAtOnce) {
    // On the heap so that its destruction can be timed by itself, with no Pause or Stop before it.
    auto player = std::make_unique<MpvVideoPlayer>(Settings());
    player->Play(Lesson(3));
    ASSERT_TRUE(Playing(*player));
    const auto started = Clock::now();
    player.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 5) << "libmpv's shutdown hung";
}

// What a bad server or a bad file does: the container's message, or a clean end.
class BadVideoTest : public RealVideoPlayerTest {
protected:
    void SetUp() override {
        video = ReadFile(videoDir / "lesson-video-1.webm");
        // Catches an empty result from ReadFile; the damaged versions below would mean nothing
        // without a real video to start from.
        ASSERT_GT(video.size(), 10000u);
        // The first 30 percent: 100000 bytes become 30000. The server sends it with its own
        // shorter length, so the transfer itself is complete.
        truncated = video.substr(0, video.size() * 3 / 10);
        corrupt = video;
        // Overwrites the middle half and leaves the first and last quarters as they were, so the
        // start of the file can still be read. The pattern is the same on every run: each byte is
        // 239 more than the last, modulo 256, and as 239 is odd all 256 values occur.
        for (std::size_t i = corrupt.size() / 4; i < corrupt.size() * 3 / 4; ++i) corrupt[i] = static_cast<char>((i * 7919) & 0xff);
        bad.Get("/text.webm", [](const httplib::Request&, httplib::Response& r) { r.set_content("not a video at all", "video/webm"); });
        bad.Get("/truncated.webm", [this](const httplib::Request&, httplib::Response& r) { r.set_content(truncated, "video/webm"); });
        bad.Get("/corrupt.webm", [this](const httplib::Request&, httplib::Response& r) { r.set_content(corrupt, "video/webm"); });
        // Says the whole length, sends a third, and goes away.
        bad.Get("/stops.webm", [this](const httplib::Request&, httplib::Response& r) {
            // httplib announces the full size and then calls the provider with a growing offset;
            // returning false breaks the transfer off. For a video of 90000 bytes the limit is
            // 30000: at offset 20000 with length 16384 only 10000 bytes are written, and the next
            // call, at 30000, ends it.
            r.set_content_provider(video.size(), "video/webm", [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= video.size() / 3) return false;
                const std::size_t n = std::min(length, video.size() / 3 - offset);
                sink.write(video.data() + offset, n);
                return true;
            });
        });
        // Binding comes before the thread starts, so the port is known and fixed by the time At
        // needs it.
        port = bad.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop is called, so it needs a thread of its own.
        thread = std::thread([this] { bad.listen_after_bind(); });
        while (!bad.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // Stopping makes the listening call return, so the join can finish. Both must come before
        // the members go: the handlers read them through `this`, and destroying a thread that is
        // still joinable ends the process.
        bad.stop();
        thread.join();
    }
    std::string At(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    std::string video, truncated, corrupt;
    httplib::Server bad;
    int port = 0;
    std::thread thread;
};

TEST_F(BadVideoTest, EachEndsInTheMessageOrACleanEndAndNothingHangs) {
    // `error` demands the error state. `errorOrEnd` also takes a quiet finish, since a damaged
    // file may play as far as it goes and then simply end.
    enum class End { error, errorOrEnd };
    struct Case {
        const char* name;
        std::string address;
        End end;
        VideoFailure failure;
        // Negative means no seek. 8 s lies late in a video of about 10 s.
        double seekTo;  // past what arrives, so the end comes now
    };
    const std::vector<Case> cases = {
        {"a lesson with no video (404)", Lesson(999999), End::error, VideoFailure::unplayable, -1},
        {"nothing listening", "http://127.0.0.1:9/v.webm", End::error, VideoFailure::unplayable, -1},
        {"a file that is not a video", At("/text.webm"), End::error, VideoFailure::unplayable, -1},
        {"a truncated file", At("/truncated.webm"), End::errorOrEnd, VideoFailure::unplayable, 8},
        {"a corrupt file", At("/corrupt.webm"), End::errorOrEnd, VideoFailure::unplayable, 8},
        {"a server that stops mid-video", At("/stops.webm"), End::errorOrEnd, VideoFailure::unplayable, 8},
    };
    // One player for all the cases, so each also shows that a failure before it does not spoil the
    // next video.
    MpvVideoPlayer player(Settings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.Play(c.address);
        if (c.seekTo >= 0) {
            // The result is not checked: a video that fails here has ended already, and one that
            // hangs is caught by the wait below.
            Until(player, [&] { return player.State() == VideoPlayerState::error || (player.Frame() && !player.Loading()); });
            player.Seek(c.seekTo);
        }
        const bool ended = Until(player, [&] {
            const VideoPlayerState s = player.State();
            // No case calls Pause, so a paused player that is not loading has come to its end by
            // itself.
            return s == VideoPlayerState::error || (c.end == End::errorOrEnd && s == VideoPlayerState::paused && !player.Loading());
        }, 20);
        ASSERT_TRUE(ended) << "still " << VideoPlayerStateName(player.State()) << (player.Loading() ? " (loading)" : "");
        if (player.State() == VideoPlayerState::error) {
            EXPECT_EQ(player.Failure(), c.failure);
        }
        // Clears this case's state, so that an error left over from it cannot pass for the next
        // one's end.
        player.Stop();
    }
    EXPECT_TRUE(Until(player, [&] { return player.Releasing() == 0; }));
}

TEST_F(BadVideoTest, AHugePictureIsRefusedBeforeItFillsTheMemory) {
    const fs::path huge = folder / "huge.webm";
    // Makes two frames (5 a second for 0.4 s) of 5120x2880, which at four bytes a pixel would take
    // about 59 MB each. Needs ffmpeg on PATH with the libvpx encoder.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=blue:size=5120x2880:rate=5:duration=0.4 "
                                "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 200k '" + huge.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string bytes = ReadFile(huge);
    // Added while the server is already running. The handler keeps its own copy of the bytes,
    // because it lives until the fixture goes, longer than this function's variables.
    bad.Get("/huge.webm", [bytes](const httplib::Request&, httplib::Response& r) { r.set_content(bytes, "video/webm"); });
    MpvVideoPlayer player(Settings());
    player.Play(At("/huge.webm"));
    ASSERT_TRUE(Until(player, [&] { return player.State() == VideoPlayerState::error; }));
    EXPECT_EQ(player.Failure(), VideoFailure::tooLarge);
    EXPECT_EQ(player.Frame(), nullptr);
}

// YouTube addresses through the player's hook, offline: a stand-in yt-dlp first on PATH.
class YoutubeRoadTest : public RealVideoPlayerTest {
protected:
    void SetUp() override {
        // A new folder for each case, so that none finds the program another has left.
        bin = folder / ("bin-" + std::to_string(counter++));
        fs::create_directories(bin);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The environment belongs to the whole process and is passed to the programs it starts, so
        // the change reaches the hook's search too; TearDown has to put it back for later cases.
        setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
    void FakeYtDlp(const std::string& body) {
        const fs::path program = bin / "yt-dlp";
        // The stream is a temporary and closes at the end of this statement, so the script is
        // completely written before it is made executable and run.
        std::ofstream(program) << "#!/bin/sh\n" << body;
        fs::permissions(program, fs::perms::owner_all);
    }
    static MpvVideoPlayerSettings YoutubeSettings() {
        MpvVideoPlayerSettings settings = Settings();
        // A bare name, so it is looked up on PATH, where the folder from SetUp comes first.
        settings.backend.ytdlPath = "yt-dlp";
        return settings;
    }
    fs::path bin;
    std::string oldPath;
    static inline int counter = 0;
};

TEST_F(YoutubeRoadTest, AYoutubeAddressPlaysWhatTheHookFinds) {
    // The script answers with JSON whose address is a lesson on the demo server, so nothing leaves
    // the machine. The title is not ASCII, so such text passes through the hook as well. The
    // shell's single quotes hold only while the JSON has none itself.
    FakeYtDlp("echo '{\"title\":\"مقدمة الدورة\",\"url\":\"" + Lesson(2) + "\"}'\n");
    MpvVideoPlayer player(YoutubeSettings());
    player.Play("https://www.youtube.com/watch?v=abcdefghijk");
    ASSERT_TRUE(Playing(player)) << VideoPlayerStateName(player.State());
    EXPECT_NEAR(player.Duration(), 10, 0.2);
}

TEST_F(YoutubeRoadTest, AFailingOrMissingYtDlpGivesTheYoutubeMessage) {
    FakeYtDlp("echo 'ERROR: unable to download webpage: no network' >&2\nexit 1\n");
    MpvVideoPlayer player(YoutubeSettings());
    player.Play("https://youtu.be/abcdefghijk");
    ASSERT_TRUE(Until(player, [&] { return player.State() == VideoPlayerState::error; }));
    EXPECT_EQ(player.Failure(), VideoFailure::youtubeFailed);

    fs::remove(bin / "yt-dlp");
    MpvVideoPlayerSettings missing = YoutubeSettings();
    // A full path to the file just removed, so a yt-dlp installed elsewhere on the machine cannot
    // be found in its place.
    missing.backend.ytdlPath = (bin / "yt-dlp").string();
    MpvVideoPlayer without(missing);
    without.Play("https://youtu.be/abcdefghijk");
    // No wait here: the missing program must be reported by the time Play returns, unlike the
    // failing one above, which is known only after it has run.
    EXPECT_EQ(without.State(), VideoPlayerState::error);
    EXPECT_EQ(without.Failure(), VideoFailure::youtubeUnavailable);
}

}  // namespace
