/*
 * Plays one named clip at a time: Play applies its start, then Update advances it by frame time
 * until progress reaches 1. Makers stay queued until a clip is added, looked up or played.
 */
#include "engine/AnimationPlayer.h"

#include <algorithm>

#include "engine/Diagnostics.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"

void AnimationPlayer::AddClip(AnimationClip clip) {
    // Clips waiting to be made were added first: a clip of the same name added now wins.
    MakeWaitingClips();
    std::string name = clip.name;
    clips[name] = std::move(clip);
}

void AnimationPlayer::AddClipsOnFirstUse(ClipMaker maker) {
    if (maker) waitingClips.push_back(maker);
}

void AnimationPlayer::MakeWaitingClips() const {
    if (waitingClips.empty()) return;
    // Clips a maker adds are this player's own; only the look-up is const.
    auto& self = const_cast<AnimationPlayer&>(*this);
    // The queue is emptied before any maker runs, because a maker's AddClip call re-enters this
    // method and must find nothing waiting.
    const std::vector<ClipMaker> makers = std::move(waitingClips);
    waitingClips.clear();
    for (ClipMaker maker : makers) maker(self);
}

bool AnimationPlayer::HasClip(const std::string& name) const {
    MakeWaitingClips();
    return clips.count(name) != 0;
}

const std::string& AnimationPlayer::LastPlayed() const {
    static const std::string none;
    return played.empty() ? none : played.back();
}

void AnimationPlayer::Play(const std::string& name) {
    played.push_back(name);
    // The 65th name drops the oldest 32, leaving 33 with the newest still last.
    if (played.size() > 64) played.erase(played.begin(), played.begin() + 32);
    MakeWaitingClips();
    auto it = clips.find(name);
    // An unknown name stays recorded as played, and a clip already running carries on.
    if (it == clips.end()) {
        EngineMessage(EngineMessageLevel::warning, "no clip \"" + name + "\" on " + Object().Name());
        return;
    }
    current = name;
    elapsed = 0;
    // A clip without length jumps to its end state here, so Update never divides by zero.
    if (it->second.duration <= 0) {
        if (it->second.apply) it->second.apply(Object(), 1);
        current.clear();
        return;
    }
    if (it->second.apply) it->second.apply(Object(), 0);
    GetScene().MarkChanged();
}

void AnimationPlayer::Update() {
    if (current.empty()) return;
    auto it = clips.find(current);
    if (it == clips.end()) {
        current.clear();
        return;
    }
    elapsed += GetEngine().Time().DeltaTime();
    // With duration 0.5 and elapsed 0.6, 1.2 is capped to 1, so the last apply gets exactly the
    // end.
    float progress = static_cast<float>(std::min(1.0, elapsed / it->second.duration));
    if (it->second.apply) it->second.apply(Object(), progress);
    if (progress >= 1) current.clear();
}
