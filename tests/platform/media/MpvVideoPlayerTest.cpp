// The player's front end against a scripted backend: what it asks the backend, in what
// order, and what it reports, without libmpv.

#include "platform/media/MpvVideoPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/support/CapturedLog.h"
#include "tests/support/RecordingTrace.h"

namespace {

// Records the calls; the test hands it events and pictures as the real one would.
struct FakeBackend final : IMediaBackend {
    struct Shared {
        std::mutex mutex;
        std::vector<std::string> calls;
        int alive = 0;
        int made = 0;
    };
    FakeBackend(std::shared_ptr<Shared> shared, std::function<void()> wake, bool youtubeHook = false)
        : shared(std::move(shared)), wake(std::move(wake)), youtubeHook(youtubeHook) {
        std::lock_guard lock(this->shared->mutex);
        ++this->shared->alive;
        ++this->shared->made;
    }
    ~FakeBackend() override {
        std::lock_guard lock(shared->mutex);
        --shared->alive;
    }
    void Call(std::string call) {
        std::lock_guard lock(shared->mutex);
        shared->calls.push_back(std::move(call));
    }
    void Load(const std::string& address, MediaSource source) override {
        Call("load " + address);
        lastSource = source;
    }
    void SetPaused(bool paused) override { Call(paused ? "pause" : "resume"); }
    void Seek(double seconds) override { Call("seek " + std::to_string(static_cast<int>(seconds))); }
    void Stop() override { Call("stop"); }
    void TakeEvents(std::vector<MediaEvent>& out) override {
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    }
    // A picture not yet taken was begun before the redraw: dropped, as the real one does.
    bool Redraw() override {
        Call("redraw");
        if (picturesLater) newPicture = false;
        return picturesLater;
    }
    bool RenderIfNew(VideoFrame& frame) override {
        if (!newPicture) return false;
        newPicture = false;
        frame.Resize(4, 2);
        ++frame.serial;
        return true;
    }
    std::shared_ptr<Shared> shared;
    std::function<void()> wake;
    bool youtubeHook;
    std::optional<MediaSource> lastSource;
    std::vector<MediaEvent> pending;
    bool newPicture = false;
    // Pictures come from a thread of its own, after the events that asked for them.
    bool picturesLater = false;
};

class MpvVideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { MakePlayer(); }

    void MakePlayer(MpvVideoPlayerSettings settings = {}, bool fail = false) {
        player.reset();
        auto shared = this->shared;
        auto gate = this->gate;
        player = std::make_unique<MpvVideoPlayer>(
            std::move(settings), &trace,
            [shared, gate, fail, this](const MediaBackendOptions& options, std::string* error) -> std::unique_ptr<IMediaBackend> {
                {
                    std::unique_lock lock(gate->mutex);
                    gate->wake.wait(lock, [&] { return gate->open; });
                }
                if (fail) {
                    *error = "no libmpv here";
                    return nullptr;
                }
                auto backend = std::make_unique<FakeBackend>(shared, options.wake, options.youtubeHook);
                std::lock_guard lock(madeMutex);
                made.push_back(backend.get());
                return backend;
            });
    }

    // Frames until the loading thread has handed its backend over.
    FakeBackend* Attached() {
        for (int i = 0; i < 10000 && !player->HasPlayer(); ++i) {
            player->Refresh();
            if (!player->HasPlayer()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard lock(madeMutex);
        return player->HasPlayer() && !made.empty() ? made.back() : nullptr;
    }
    void OpenGate() {
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->wake.notify_all();
    }
    void WaitReleased() {
        for (int i = 0; i < 10000 && (player->Releasing() > 0 || Alive() > 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::string> Calls() {
        std::lock_guard lock(shared->mutex);
        return shared->calls;
    }
    int Alive() {
        std::lock_guard lock(shared->mutex);
        return shared->alive;
    }
    int Made() {
        std::lock_guard lock(shared->mutex);
        return shared->made;
    }
    // As the real one does: news, then a wake-up, then the frame that takes it.
    void Deliver(FakeBackend& backend, std::vector<MediaEvent> events, bool picture = false) {
        backend.pending = std::move(events);
        backend.newPicture = picture;
        backend.wake();
        player->Refresh();
    }

    struct Gate {
        std::mutex mutex;
        std::condition_variable wake;
        bool open = true;
    };
    std::shared_ptr<FakeBackend::Shared> shared = std::make_shared<FakeBackend::Shared>();
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    RecordingTrace trace;
    std::mutex madeMutex;
    std::vector<FakeBackend*> made;
    std::unique_ptr<MpvVideoPlayer> player;
};

TEST_F(MpvVideoPlayerTest, LoadsUntilTheFirstPictureThenPlaysPausesSeeksAndStops) {
    player->Play("http://127.0.0.1:9/media/lesson/1.webm");
    EXPECT_EQ(player->State(), VideoPlayerState::playing);
    EXPECT_TRUE(player->Loading());
    FakeBackend* backend = Attached();
    ASSERT_TRUE(backend);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"load http://127.0.0.1:9/media/lesson/1.webm"}));

    Deliver(*backend, {{MediaEventKind::loaded}, {MediaEventKind::duration, 10}, {MediaEventKind::position, 0}});
    EXPECT_TRUE(player->Loading()) << "no picture yet";
    EXPECT_EQ(player->Frame(), nullptr);
    Deliver(*backend, {{MediaEventKind::restarted}}, true);
    EXPECT_FALSE(player->Loading());
    ASSERT_NE(player->Frame(), nullptr);
    EXPECT_EQ(player->Duration(), 10);

    player->Pause();
    EXPECT_EQ(player->State(), VideoPlayerState::paused);
    // The player's echo of an old "not paused" does not undo the user's pause.
    Deliver(*backend, {{MediaEventKind::paused, 0}, {MediaEventKind::position, 2.5}});
    EXPECT_EQ(player->State(), VideoPlayerState::paused);
    EXPECT_DOUBLE_EQ(player->Position(), 2.5);

    player->Seek(5);
    EXPECT_DOUBLE_EQ(player->Position(), 5);
    EXPECT_TRUE(player->Loading()) << "seeking shows the spinner";
    // Positions of the old place that arrive before the seek is done are not shown, nor does
    // a restart still on its way from before the player took the seek end it.
    Deliver(*backend, {{MediaEventKind::position, 2.6}, {MediaEventKind::restarted}, {MediaEventKind::position, 2.6}});
    EXPECT_DOUBLE_EQ(player->Position(), 5);
    EXPECT_TRUE(player->Loading());
    Deliver(*backend, {{MediaEventKind::sought, 1}, {MediaEventKind::position, 2.6}});
    EXPECT_DOUBLE_EQ(player->Position(), 5);
    EXPECT_TRUE(player->Loading());
    Deliver(*backend, {{MediaEventKind::restarted}, {MediaEventKind::position, 5.0}}, true);
    EXPECT_FALSE(player->Loading());
    EXPECT_DOUBLE_EQ(player->Position(), 5);

    player->Resume();
    EXPECT_EQ(player->State(), VideoPlayerState::playing);
    player->Stop();
    EXPECT_EQ(player->State(), VideoPlayerState::stopped);
    EXPECT_EQ(player->Address(), "");
    EXPECT_EQ(player->Frame(), nullptr);
    WaitReleased();
    EXPECT_EQ(Alive(), 0) << "a stopped video releases its player";
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"load http://127.0.0.1:9/media/lesson/1.webm", "pause", "seek 5", "redraw", "resume"}));
}

// With pictures drawn on another thread, the seek's restart can come before the picture of
// the new place: the spinner stays until that picture is in.
TEST_F(MpvVideoPlayerTest, ASeekEndsWithThePictureDrawnAfterItsRestart) {
    player->Play("http://127.0.0.1:9/media/lesson/1.webm");
    FakeBackend* backend = Attached();
    ASSERT_TRUE(backend);
    backend->picturesLater = true;
    Deliver(*backend, {{MediaEventKind::loaded}, {MediaEventKind::duration, 10}, {MediaEventKind::restarted}}, true);
    ASSERT_NE(player->Frame(), nullptr);
    player->Pause();
    const std::uint64_t before = player->Frame()->serial;
    player->Seek(5);
    Deliver(*backend, {{MediaEventKind::sought, 1}});
    // The picture waiting as the restart arrives is of the old place.
    Deliver(*backend, {{MediaEventKind::restarted}, {MediaEventKind::position, 5.0}}, true);
    EXPECT_TRUE(player->Loading());
    EXPECT_TRUE(player->Seeking());
    EXPECT_EQ(player->Frame()->serial, before);
    Deliver(*backend, {}, true);
    EXPECT_FALSE(player->Loading());
    EXPECT_FALSE(player->Seeking());
    EXPECT_GT(player->Frame()->serial, before);
    EXPECT_DOUBLE_EQ(player->Position(), 5);
    EXPECT_EQ(trace.OfKind("video").back().fields["event"], "seeked");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"load http://127.0.0.1:9/media/lesson/1.webm", "pause", "seek 5", "redraw"}));
}

TEST_F(MpvVideoPlayerTest, ASeekThePlayerRefusesEndsTheWaitAndItsPlaceIsShownAgain) {
    player->Play("http://127.0.0.1:9/live.webm");
    FakeBackend* backend = Attached();
    ASSERT_TRUE(backend);
    Deliver(*backend, {{MediaEventKind::loaded}, {MediaEventKind::restarted}, {MediaEventKind::position, 2}}, true);
    ASSERT_FALSE(player->Loading());
    player->Seek(7);
    Deliver(*backend, {{MediaEventKind::sought, 0}});
    EXPECT_FALSE(player->Loading()) << "no restart follows a refused seek";
    Deliver(*backend, {{MediaEventKind::position, 2.1}});
    EXPECT_DOUBLE_EQ(player->Position(), 2.1);
    const auto records = trace.OfKind("video");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().fields["event"], "seek_refused");
}

TEST_F(MpvVideoPlayerTest, WhatIsAskedBeforeThePlayerIsReadyIsAppliedWhenItIs) {
    gate->open = false;
    player->Play("https://cdn.example.com/v.webm?sig=secret");
    player->Pause();
    player->Seek(3);
    OpenGate();
    FakeBackend* backend = Attached();
    ASSERT_TRUE(backend);
    Deliver(*backend, {{MediaEventKind::loaded}, {MediaEventKind::duration, 10}});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"load https://cdn.example.com/v.webm?sig=secret", "pause", "seek 3"}));
    EXPECT_EQ(player->State(), VideoPlayerState::paused);
}

TEST_F(MpvVideoPlayerTest, ClosingOrOpeningAnotherWhileLoadingLeavesOnePlayerForTheNewestVideo) {
    gate->open = false;
    player->Play("http://127.0.0.1:9/a.webm");
    player->Play("http://127.0.0.1:9/b.webm");
    OpenGate();
    FakeBackend* backend = Attached();
    ASSERT_TRUE(backend);
    EXPECT_EQ(Made(), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"load http://127.0.0.1:9/b.webm"}));

    // Closed while the next one is made: it is torn down as soon as it arrives.
    gate->open = false;
    player->Play("http://127.0.0.1:9/c.webm");
    player->Stop();
    OpenGate();
    for (int i = 0; i < 10000 && Made() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 20; ++i) player->Refresh();
    WaitReleased();
    EXPECT_EQ(Alive(), 0);
    EXPECT_EQ(player->State(), VideoPlayerState::stopped);
    EXPECT_EQ(Calls().size(), 1u) << "the closed video was never loaded";
}

TEST_F(MpvVideoPlayerTest, FailuresEndInTheErrorStateWithTheirReason) {
    struct Case {
        const char* name;
        std::string address;
        std::vector<MediaEvent> events;
        VideoFailure failure;
    };
    const std::vector<Case> cases = {
        {"the file cannot be played", "http://127.0.0.1:9/x.webm", {{MediaEventKind::failed, 0, 0, "loading failed"}}, VideoFailure::unplayable},
        {"a YouTube address the hook cannot open", "https://youtu.be/abc", {{MediaEventKind::failed, 0, 0, "loading failed"}},
         VideoFailure::youtubeFailed},
        {"a picture too large", "http://127.0.0.1:9/huge.webm", {{MediaEventKind::size, 8000, 8000}}, VideoFailure::tooLarge},
    };
    MpvVideoPlayerSettings settings;
    settings.youtubeProgram = "/bin/true";  // present: the hook is then the one to fail
    MakePlayer(settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        player->Play(c.address);
        ASSERT_EQ(player->State(), VideoPlayerState::playing) << static_cast<int>(player->Failure());
        FakeBackend* backend = Attached();
        ASSERT_TRUE(backend);
        Deliver(*backend, c.events);
        EXPECT_EQ(player->State(), VideoPlayerState::error);
        EXPECT_EQ(player->Failure(), c.failure);
        EXPECT_FALSE(player->Loading());
        WaitReleased();
        EXPECT_EQ(Alive(), 0) << "a failed video keeps no player";
        player->Stop();
        EXPECT_EQ(player->Failure(), VideoFailure::none);
    }
}

TEST_F(MpvVideoPlayerTest, AddressesThatAreNotPlayedNeverReachThePlayer) {
    struct Case {
        std::string address;
        VideoFailure failure;
    };
    const std::vector<Case> cases = {
        {"file:///etc/passwd", VideoFailure::unplayable},
        {"av://lavfi:testsrc", VideoFailure::unplayable},
        {"/media/lesson/1.webm", VideoFailure::unplayable},
        {"http://127.0.0.1:9/a b.webm", VideoFailure::unplayable},
        {"", VideoFailure::unplayable},
        {"https://www.youtube.com/watch?v=abc", VideoFailure::youtubeUnavailable},
    };
    MpvVideoPlayerSettings settings;
    settings.youtubeProgram = "/nonexistent/yt-dlp";
    MakePlayer(settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        player->Play(c.address);
        EXPECT_EQ(player->State(), VideoPlayerState::error);
        EXPECT_EQ(player->Failure(), c.failure);
        player->Stop();
    }
    for (int i = 0; i < 10; ++i) player->Refresh();
    EXPECT_EQ(Made(), 0);
}

TEST_F(MpvVideoPlayerTest, APlayerThatCannotStartSaysItIsMissing) {
    MakePlayer({}, true);
    player->Play("http://127.0.0.1:9/a.webm");
    for (int i = 0; i < 10000 && player->State() == VideoPlayerState::playing; ++i) {
        player->Refresh();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(player->State(), VideoPlayerState::error);
    EXPECT_EQ(player->Failure(), VideoFailure::playerMissing);
}

TEST_F(MpvVideoPlayerTest, YouTubeAddressesGoThroughTheHookAndOthersAsTheyAre) {
    MpvVideoPlayerSettings settings;
    settings.youtubeProgram = "/bin/true";
    MakePlayer(settings);
    player->Play("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    ASSERT_TRUE(Attached());
    EXPECT_EQ(Calls().back(), "load ytdl://https://www.youtube.com/watch?v=dQw4w9WgXcQ");
}

TEST_F(MpvVideoPlayerTest, EachPlayerRunsTheHookOnlyForYouTubeAndCachesOnlyWhatComesOverANetwork) {
    MpvVideoPlayerSettings settings;
    settings.youtubeProgram = "/bin/true";
    MakePlayer(settings);
    struct Case {
        std::string address;
        bool hook;
        MediaSource source;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:9/media/lesson/1.webm", false, MediaSource::thisMachine},
        {"https://youtu.be/abc", true, MediaSource::network},
        {"https://youtube.com.evil.example/v", false, MediaSource::network},
        {"https://www.youtube.com/watch?v=abc", true, MediaSource::network},
        {"http://[::1]:9/v.webm", false, MediaSource::thisMachine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        player->Play(c.address);
        FakeBackend* backend = Attached();
        ASSERT_TRUE(backend);
        EXPECT_EQ(backend->youtubeHook, c.hook);
        EXPECT_EQ(backend->lastSource, c.source);
        player->Stop();
    }

    // A player made for a web address while a YouTube one was opened is not the one used.
    gate->open = false;
    made.clear();
    player->Play("http://127.0.0.1:9/media/lesson/1.webm");
    player->Play("https://youtu.be/abc");
    OpenGate();
    FakeBackend* backend = Attached();
    ASSERT_TRUE(backend);
    EXPECT_TRUE(backend->youtubeHook);
    EXPECT_EQ(Calls().back(), "load ytdl://https://youtu.be/abc");
    for (int i = 0; i < 10000 && player->Releasing() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Alive(), 1) << "the web address's player is torn down";
}

TEST_F(MpvVideoPlayerTest, TheTraceAndTheLogNeverHoldTheSignedPartOfAnAddress) {
    CapturedLog log;
    player->Play("https://user:pw@media.example.com/v/secret-path.webm?token=s3cr3t");
    FakeBackend* backend = Attached();
    ASSERT_TRUE(backend);
    Deliver(*backend, {{MediaEventKind::log, 0, 0, "http: opening https://media.example.com/v/secret-path.webm?token=s3cr3t"},
                       {MediaEventKind::duration, 10}},
            true);
    player->Pause();
    Deliver(*backend, {{MediaEventKind::failed, 0, 0, "loading failed"}});
    const auto records = trace.OfKind("video");
    ASSERT_GE(records.size(), 4u);
    std::vector<std::string> events;
    for (const auto& r : records) {
        events.push_back(r.fields.value("event", ""));
        const std::string text = r.fields.dump();
        EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret-path"), std::string::npos) << text;
        EXPECT_EQ(text.find("pw"), std::string::npos) << text;
        EXPECT_EQ(r.fields.value("source", ""), "https://media.example.com");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"open", "first_frame", "pause", "failed"}));
    EXPECT_EQ(records.back().fields.value("failure", ""), "unplayable");
    EXPECT_FALSE(log.Contains("s3cr3t"));
}

TEST(VideoAddressTest, KindsAndWhatIsShown) {
    struct Case {
        std::string address;
        VideoAddressKind kind;
        std::string shown;
        bool onThisMachine = false;
    };
    const std::vector<Case> cases = {
        {"https://www.youtube.com/watch?v=ID", VideoAddressKind::youtube, "https://www.youtube.com"},
        {"https://youtu.be/ID", VideoAddressKind::youtube, "https://youtu.be"},
        {"https://m.youtube.com/shorts/ID", VideoAddressKind::youtube, "https://m.youtube.com"},
        {"HTTPS://WWW.YOUTUBE.COM/embed/ID", VideoAddressKind::youtube, "https://www.youtube.com"},
        {"https://notyoutube.com/watch?v=ID", VideoAddressKind::web, "https://notyoutube.com"},
        {"https://youtube.com.evil.example/v", VideoAddressKind::web, "https://youtube.com.evil.example"},
        {"http://127.0.0.1:8080/media/lesson/1.webm", VideoAddressKind::web, "http://127.0.0.1:8080", true},
        {"http://[::1]:8080/v.webm", VideoAddressKind::web, "http://[::1]:8080", true},
        {"http://LOCALHOST/v.webm", VideoAddressKind::web, "http://localhost", true},
        {"http://127.255.0.9/v.webm", VideoAddressKind::web, "http://127.255.0.9", true},
        {"http://127.0.0.1.evil.example/v.webm", VideoAddressKind::web, "http://127.0.0.1.evil.example"},
        {"http://127.evil.example/v.webm", VideoAddressKind::web, "http://127.evil.example"},
        {"http://127.0.0.256/v.webm", VideoAddressKind::web, "http://127.0.0.256"},
        {"http://10.0.0.1/v.webm", VideoAddressKind::web, "http://10.0.0.1"},
        {"http://localhost.example/v.webm", VideoAddressKind::web, "http://localhost.example"},
        {"ftp://example.com/v.webm", VideoAddressKind::refused, ""},
        {"ytdl://https://youtu.be/ID", VideoAddressKind::refused, ""},
        {"https:///v.webm", VideoAddressKind::refused, ""},
        {"https://example.com/v.webm\n--script=x", VideoAddressKind::refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        VideoAddress a = VideoAddress::Classify(c.address);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.shown, c.shown);
        EXPECT_EQ(a.onThisMachine, c.onThisMachine);
        if (c.kind == VideoAddressKind::youtube) {
            EXPECT_EQ(a.playerAddress, "ytdl://" + c.address);
        }
        if (c.kind == VideoAddressKind::web) {
            EXPECT_EQ(a.playerAddress, c.address);
        }
    }
}

}  // namespace
