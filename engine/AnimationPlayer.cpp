/*
 * Holds clips by name and runs one at a time. Play applies progress 0, then Update adds scaled
 * frame time and applies the new progress until it reaches 1 and the clip ends. Playing another
 * clip drops the running one where it stands.
 */
#include "engine/AnimationPlayer.h"

#include <algorithm>

#include "engine/Diagnostics.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"

void AnimationPlayer::AddClip(AnimationClip clip) {
    std::string name = clip.name;
    clips[name] = std::move(clip);
}

const std::string& AnimationPlayer::LastPlayed() const {
    static const std::string none;
    return played.empty() ? none : played.back();
}

void AnimationPlayer::Play(const std::string& name) {
    played.push_back(name);
    // The history is cut in blocks: the 65th name removes the oldest 32 and leaves 33, newest
    // last.
    if (played.size() > 64) played.erase(played.begin(), played.begin() + 32);
    auto it = clips.find(name);
    if (it == clips.end()) {
        EngineMessage(EngineMessageLevel::warning, "no clip \"" + name + "\" on " + Object().Name());
        return;
    }
    current = name;
    elapsed = 0;
    // Without a length the clip jumps straight to its end, which also keeps Update from dividing
    // by zero.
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
    float progress = static_cast<float>(std::min(1.0, elapsed / it->second.duration));
    if (it->second.apply) it->second.apply(Object(), progress);
    if (progress >= 1) current.clear();
}
