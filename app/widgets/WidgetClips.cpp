/*
 * Builds the named clips that move a control's colour blends between their two ends. The
 * AddStandard functions pair a name with a target of 1 or 0 and pass it to AddRatioClip, whose
 * callback does the work. That callback gathers the receivers and their starting ratios, then
 * moves each one in a straight line to the target.
 */
#include "app/widgets/WidgetClips.h"

#include <memory>
#include <vector>

#include "app/widgets/InterpolateColor.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

namespace {
struct RatioTrack {
    // Checked through Get() on each step, so a receiver destroyed in mid-clip is skipped.
    Ref<InterpolateColor> receiver;
    float from = 0;
};
}

void AddRatioClip(AnimationPlayer& anim, const std::string& name, float targetRatio, double seconds) {
    // The receivers are looked up when the clip starts, not on every frame of it.
    auto tracks = std::make_shared<std::vector<RatioTrack>>();
    anim.AddClip({name, seconds, [tracks, targetRatio](SceneObject& control, float progress) {
                      // Progress 0 gathers afresh, so a replay starts from the current ratios; an
                      // empty list is gathered at any progress.
                      if (progress == 0 || tracks->empty()) {
                          tracks->clear();
                          for (InterpolateColor* r : control.GetComponentsInChildren<InterpolateColor>())
                              if (r->ParentObject() == &control) tracks->push_back({Ref<InterpolateColor>(r), r->ratio});
                      }
                      // From 0.2 to 1 at progress 0.5 gives 0.6.
                      for (auto& track : *tracks)
                          if (InterpolateColor* r = track.receiver.Get())
                              r->ratio = track.from + (targetRatio - track.from) * progress;
                  }});
}

void AddStandardButtonClips(AnimationPlayer& anim) {
    AddRatioClip(anim, "button_down", 1);
    AddRatioClip(anim, "button_up", 0);
}

void AddStandardFABClips(AnimationPlayer& anim) {
    AddRatioClip(anim, "fab_down", 1);
    AddRatioClip(anim, "fab_up", 0);
}

void AddStandardCheckboxClips(AnimationPlayer& anim) {
    AddRatioClip(anim, "checkbox_on", 1);
    AddRatioClip(anim, "checkbox_off", 0);
}

void AddStandardSwitchClips(AnimationPlayer& anim) {
    AddRatioClip(anim, "switch_on", 1);
    AddRatioClip(anim, "switch_off", 0);
}

void AddStandardRadioButtonClips(AnimationPlayer& anim) {
    AddRatioClip(anim, "radiobutton_on", 1);
    AddRatioClip(anim, "radiobutton_off", 0);
}

void AddStandardSeekbarClips(AnimationPlayer& anim) {
    AddRatioClip(anim, "seekbar_down", 1);
    AddRatioClip(anim, "seekbar_up", 0);
}
