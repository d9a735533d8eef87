#pragma once
// The steps Checkbox and Switch share; each passes its own clip names. Written once so
// the two toggles cannot drift apart.

#include "app/widgets/ControlSupport.h"

struct ToggleClips {
    const char* on;
    const char* off;
};

// Plays the clip of the current value unless it was already started.
template <typename Toggle>
void ToggleAnimate(Toggle& t, ToggleClips clips) {
    if (t.isAnimated) return;
    t.isAnimated = true;
    PlayClip(t.anim, t.value ? clips.on : clips.off);
}

// Setting the value it already has does nothing; no event is fired.
template <typename Toggle>
void ToggleSetValue(Toggle& t, bool v, ToggleClips clips) {
    if (v == t.value) return;
    t.value = v;
    t.isAnimated = false;
    ToggleAnimate(t, clips);
}

// A release inverts the value, plays its clip and reports the new value.
template <typename Toggle>
void ToggleRelease(Toggle& t, ToggleClips clips) {
    if (!t.anim) return;
    t.isAnimated = false;
    t.value = !t.value;
    ToggleAnimate(t, clips);
    t.valueChangedEvent.Invoke(t.value);
}
