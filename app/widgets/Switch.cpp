/*
 * Binds the shared toggle steps to the switch's clip names; they change its `value` and
 * `isAnimated` directly.
 */
#include "app/widgets/Switch.h"

#include "app/widgets/ToggleSteps.h"
#include "engine/SceneObject.h"

namespace {
constexpr ToggleClips clips{"switch_on", "switch_off"};
}

void Switch::Animate() { ToggleAnimate(*this, clips); }

void Switch::SetValue(bool v) { ToggleSetValue(*this, v, clips); }

void Switch::UpdateColors() { UpdateColorReceivers(Object(), color); }

void Switch::Awake() {
    anim = FetchAnimationPlayer(*this, "Switch");
    // A switch that starts off plays nothing.
    if (value) Animate();
}

void Switch::Start() { UpdateColors(); }

void Switch::OnPointerDown(PointerEventData&) {}

// Without a player the shared step returns before inverting, so the value stays put and no event
// fires.
void Switch::OnPointerUp(PointerEventData&) { ToggleRelease(*this, clips); }
