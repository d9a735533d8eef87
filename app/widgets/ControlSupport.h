#pragma once
// What every control of the kit shares: pushing its accent colour to its own colour
// receivers, and finding the animation player its clips play on.

#include <string>
#include <string_view>

#include "engine/AnimationPlayer.h"
#include "engine/Math.h"
#include "engine/Ref.h"

class Component;
class SceneObject;

// Calls UpdateColor(color) on every receiver owned by `control`, on it and on its
// active descendants, in tree order. Receivers of nested controls are skipped.
void UpdateColorReceivers(SceneObject& control, Color color);

// The object's name with its ancestors, "Panel/OkButton", for log lines.
std::string DescribeObject(const SceneObject& object);

// The animation player on the control's own object; logs an error naming the object
// when there is none.
Ref<AnimationPlayer> FetchAnimationPlayer(const Component& control, std::string_view kind);

// Logs an error: the control cannot find a part it needs among its children.
void ReportMissingChild(const Component& control, std::string_view kind, std::string_view childName,
                        std::string_view wanted);

inline void PlayClip(const Ref<AnimationPlayer>& anim, const std::string& clip) {
    if (AnimationPlayer* player = anim.Get()) player->Play(clip);
}
