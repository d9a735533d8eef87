#pragma once
// Standard clips for the kit's controls, so the scene builder can make a working control
// in one call:
//
//   auto& anim = object.AddComponent<AnimationPlayer>();
//   AddStandardButtonClips(anim);
//   object.AddComponent<Button>();
//
// Each clip eases the `ratio` of the control's own InterpolateColor receivers (those whose
// parentObject is the player's object) from where it is to 1 (pressed, on) or 0
// (released, off).

#include <string>

#include "engine/AnimationPlayer.h"

constexpr double standardClipSeconds = 0.12;

// A clip named `name` easing the control's InterpolateColor ratios to `targetRatio`.
void AddRatioClip(AnimationPlayer& anim, const std::string& name, float targetRatio,
                  double seconds = standardClipSeconds);

void AddStandardButtonClips(AnimationPlayer& anim);       // "button_down", "button_up"
void AddStandardFABClips(AnimationPlayer& anim);          // "fab_down", "fab_up"
void AddStandardCheckboxClips(AnimationPlayer& anim);     // "checkbox_on", "checkbox_off"
void AddStandardSwitchClips(AnimationPlayer& anim);       // "switch_on", "switch_off"
void AddStandardRadioButtonClips(AnimationPlayer& anim);  // "radiobutton_on", "radiobutton_off"
void AddStandardSeekbarClips(AnimationPlayer& anim);      // "seekbar_down", "seekbar_up"
