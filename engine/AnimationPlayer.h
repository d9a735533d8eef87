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
    void AddClip(AnimationClip clip);
    bool HasClip(const std::string& name) const { return clips.count(name) != 0; }
    // An unknown clip is recorded and reported, and nothing moves.
    void Play(const std::string& name);

    const std::vector<std::string>& PlayedClips() const { return played; }
    const std::string& LastPlayed() const;
    bool IsPlaying() const { return !current.empty(); }
    void ClearHistory() { played.clear(); }

    void Update() override;

private:
    std::map<std::string, AnimationClip> clips;
    std::vector<std::string> played;
    std::string current;
    double elapsed = 0;
};
