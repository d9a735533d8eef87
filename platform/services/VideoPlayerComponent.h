#pragma once
// The video player placed in the scene (on the lesson-video container). It hands the
// calls to its backend (the platform's player; by default the simulated one), shows the
// backend's pictures, and keeps the loading cover up while the video opens or waits for
// data. A backend without pictures (the simulated one) shows the address instead.

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/VideoImage.h"
#include "platform/services/SimulatedVideoPlayer.h"
#include "platform/services/VideoPlayer.h"

class VideoPlayerComponent final : public Component, public IVideoPlayer {
public:
    Ref<SceneObject> surface;    // shown while a video is loaded
    Ref<Text> addressLabel;      // the address of that video, while there is no picture
    Ref<VideoImage> picture;     // the video's pictures
    Ref<SceneObject> loadingCover;  // shown while the video opens or waits for data

    // The player that does the work; the component owns a simulated one until set.
    void SetBackend(IVideoPlayer* player) { backend = player; }
    void SetOwnedBackend(std::unique_ptr<IVideoPlayer> player) {
        owned = std::move(player);
        backend = owned.get();
    }
    IVideoPlayer& Backend() {
        if (!backend) SetOwnedBackend(std::make_unique<SimulatedVideoPlayer>());
        return *backend;
    }

    void Play(const std::string& address) override {
        Backend().Play(address);
        if (Text* label = addressLabel.Get()) label->SetText(Backend().Frame() ? "" : address);
        if (SceneObject* s = surface.Get()) s->SetActive(true);
        Show();
    }
    void Pause() override {
        Backend().Pause();
        Show();
    }
    void Resume() override {
        Backend().Resume();
        Show();
    }
    void Seek(double seconds) override {
        Backend().Seek(seconds);
        Show();
    }
    void Stop() override {
        Backend().Stop();
        if (Text* label = addressLabel.Get()) label->SetText("");
        if (SceneObject* s = surface.Get()) s->SetActive(false);
        if (VideoImage* p = picture.Get()) p->SetFrame(nullptr);
        if (SceneObject* cover = loadingCover.Get()) cover->SetActive(false);
    }
    VideoPlayerState State() const override { return backend ? backend->State() : VideoPlayerState::stopped; }
    const std::string& Address() const override {
        static const std::string none;
        return backend ? backend->Address() : none;
    }
    double Position() const override { return backend ? backend->Position() : 0; }
    double Duration() const override { return backend ? backend->Duration() : 0; }
    bool Loading() const override { return backend && backend->Loading(); }
    VideoFailure Failure() const override { return backend ? backend->Failure() : VideoFailure::none; }
    const VideoFrame* Frame() const override { return backend ? backend->Frame() : nullptr; }
    bool Refresh() override {
        if (VideoImage* p = picture.Get(); p && backend) backend->SetShownSize(p->ShownWidth(), p->ShownHeight());
        bool changed = backend && backend->Refresh();
        if (changed) Show();
        return changed;
    }
    void SetWake(std::function<void()> wake) override { Backend().SetWake(std::move(wake)); }
    void SetShownSize(int width, int height) override { Backend().SetShownSize(width, height); }

    void Update() override { Refresh(); }

private:
    // What the backend reports, onto the scene.
    void Show() {
        if (!backend) return;
        const VideoFrame* frame = backend->Frame();
        if (VideoImage* p = picture.Get()) p->SetFrame(frame);
        if (frame)
            if (Text* label = addressLabel.Get()) label->SetText("");
        const VideoPlayerState state = backend->State();
        if (state == VideoPlayerState::stopped) return;  // closing hides the cover itself
        if (SceneObject* cover = loadingCover.Get()) {
            const bool wanted = backend->Loading();
            if (cover->ActiveSelf() != wanted) cover->SetActive(wanted);
            // Once a picture is up, waiting for data shows only the spinner over it.
            if (Image* shade = cover->GetComponent<Image>(); shade && shade->IsEnabled() != (frame == nullptr))
                shade->SetEnabled(frame == nullptr);
        }
    }

    IVideoPlayer* backend = nullptr;
    std::unique_ptr<IVideoPlayer> owned;
};
