/*
 * Keeps the video overlay in step with its player: message box, play icon, times and seek bar.
 * Show reads the player's state and writes it to the widgets; it runs on every update and right
 * after a user action. The dragging flag links the two directions: while the user holds the bar,
 * playback does not move it, and the release seeks and clears the flag.
 */
#include "app/scene/VideoControls.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "app/widgets/Seekbar.h"
#include "engine/Semantics.h"
#include "platform/services/VideoPlayerComponent.h"

// Rounds down to whole seconds: 75.9 gives 1:15 and 3725 gives 1:02:05. Infinite, undefined and
// negative times become 0 before the cast to an integer, which could not hold them. The upper
// limit reads 99:59:59.
std::string VideoControls::FormatTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // A length no lesson has (a broken file's) stays readable.
    seconds = std::min(seconds, 359999.0);
    long whole = static_cast<long>(std::floor(seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

const char* VideoControls::MessageFor(VideoFailure failure) {
    switch (failure) {
    case VideoFailure::none: return "";
    case VideoFailure::unplayable: return VideoTexts::unplayable;
    case VideoFailure::tooLarge: return VideoTexts::tooLarge;
    case VideoFailure::youtubeUnavailable: return VideoTexts::youtubeUnavailable;
    case VideoFailure::youtubeFailed: return VideoTexts::youtubeFailed;
    case VideoFailure::playerMissing: return VideoTexts::playerMissing;
    }
    // Reached only by a value outside the cases above.
    return VideoTexts::unplayable;
}

void VideoControls::TogglePause() {
    VideoPlayerComponent* p = player.Get();
    if (!p) return;
    if (p->State() == VideoPlayerState::playing)
        p->Pause();
    else if (p->State() == VideoPlayerState::paused)
        p->Resume();
    // Updates the icon at once. In states other than playing and paused nothing is toggled.
    Show();
}

void VideoControls::SeekTo(float seconds) {
    // Cleared before Show, so the bar follows playback again from this call on.
    dragging = false;
    if (VideoPlayerComponent* p = player.Get()) p->Seek(seconds);
    Show();
}

void VideoControls::Start() {
    if (Seekbar* bar = seekbar.Get()) {
        bar->valueChangedEvent.AddListener([this](float) { dragging = true; });
        bar->releasedEvent.AddListener([this](float value) { SeekTo(value); });
    }
    Show();
}

void VideoControls::Update() { Show(); }

void VideoControls::Show() {
    VideoPlayerComponent* p = player.Get();
    if (!p) return;
    const VideoFailure failure = p->Failure();
    const bool failed = p->State() == VideoPlayerState::error;
    // Active states are compared first, so SetActive is called on a change and not on every frame.
    if (SceneObject* box = messageBox.Get(); box && box->ActiveSelf() != failed) box->SetActive(failed);
    if (Text* message = messageLabel.Get(); message && failed) message->SetText(MessageFor(failure));
    if (SceneObject* icon = playingIcon.Get()) {
        // Shown before the first frame arrives and while paused, but never together with a failure
        // message.
        const bool wanted = !failed && (!p->Frame() || p->State() == VideoPlayerState::paused);
        if (icon->ActiveSelf() != wanted) icon->SetActive(wanted);
    }
    const double duration = p->Duration();
    const bool known = !failed && duration > 0;
    if (SceneObject* bar = controlsBar.Get(); bar && bar->ActiveSelf() != known) bar->SetActive(known);
    if (!known) return;
    // A position past the end is held at the duration, so the elapsed time never exceeds the
    // total.
    const double position = std::min(p->Position(), duration);
    if (Text* label = elapsedLabel.Get()) label->SetText(FormatTime(position));
    if (Text* label = totalLabel.Get()) label->SetText(FormatTime(duration));
    if (Seekbar* bar = seekbar.Get()) {
        // Set before the value, which is placed on this scale.
        bar->maxValue = static_cast<float>(duration);
        if (!dragging) {
            bar->SetValue(static_cast<float>(position));
            bar->Apply();
        }
        if (Semantics* s = bar->Object().GetComponent<Semantics>()) {
            // The playback position, even while the user drags the bar elsewhere.
            s->value = static_cast<float>(position);
            s->range = SemanticRange{0, static_cast<float>(duration), seekStep};
        }
    }
}
