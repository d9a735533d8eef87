#pragma once
// The video player placed in the scene (on the lesson-video container). It hands the
// calls to its backend (the platform's player; by default the simulated one) and keeps
// a "playing" surface showing the address while a video is loaded.

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "platform/services/SimulatedVideoPlayer.h"
#include "platform/services/VideoPlayer.h"

class VideoPlayerComponent final : public Component, public IVideoPlayer {
public:
    Ref<SceneObject> surface;    // shown while a video is loaded
    Ref<Text> addressLabel;      // the address of that video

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
        if (Text* label = addressLabel.Get()) label->SetText(address);
        if (SceneObject* s = surface.Get()) s->SetActive(true);
    }
    void Pause() override { Backend().Pause(); }
    void Stop() override {
        Backend().Stop();
        if (Text* label = addressLabel.Get()) label->SetText("");
        if (SceneObject* s = surface.Get()) s->SetActive(false);
    }
    VideoPlayerState State() const override { return backend ? backend->State() : VideoPlayerState::stopped; }
    const std::string& Address() const override {
        static const std::string none;
        return backend ? backend->Address() : none;
    }

private:
    IVideoPlayer* backend = nullptr;
    std::unique_ptr<IVideoPlayer> owned;
};
