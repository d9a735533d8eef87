#pragma once
// Plays clips by name. A clip runs for its duration and may drive component values
// through its apply step (progress 0 to 1). Remembers what it played.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"

class SceneObject;

struct AnimationClip {
    std::string name;
    double duration = 0.15;
    std::function<void(SceneObject& object, float progress)> apply;
};

class AnimationPlayer : public Component {
public:
    using ClipMaker = void (*)(AnimationPlayer&);

    void AddClip(AnimationClip clip);
    // Clips added by `maker` when first asked for (played or looked up), so a control
    // that is never pressed makes none: a list of many buttons makes them as they are used.
    void AddClipsOnFirstUse(ClipMaker maker);
    bool HasClip(const std::string& name) const;
    // An unknown clip is recorded and reported, and nothing moves.
    void Play(const std::string& name);

    const std::vector<std::string>& PlayedClips() const { return played; }
    const std::string& LastPlayed() const;
    bool IsPlaying() const { return !current.empty(); }
    void ClearHistory() { played.clear(); }

    void Update() override;

private:
    void MakeWaitingClips() const;

    mutable std::map<std::string, AnimationClip> clips;
    mutable std::vector<ClipMaker> waitingClips;
    std::vector<std::string> played;
    std::string current;
    double elapsed = 0;
};
