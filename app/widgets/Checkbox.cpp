/*
 * Binds the shared toggle steps to the checkbox's clip names. The steps work directly on its
 * `value`, `isAnimated` and event.
 */
#include "app/widgets/Checkbox.h"

#include "app/widgets/ToggleSteps.h"
#include "engine/SceneObject.h"

namespace {
constexpr ToggleClips clips{"checkbox_on", "checkbox_off"};
}

void Checkbox::Animate() { ToggleAnimate(*this, clips); }

void Checkbox::SetValue(bool v) { ToggleSetValue(*this, v, clips); }

void Checkbox::UpdateColors() { UpdateColorReceivers(Object(), color); }

void Checkbox::Awake() {
    // Fetched before Animate, which marks the clip as started even when there is no player to play
    // it.
    anim = FetchAnimationPlayer(*this, "Checkbox");
    // A checkbox that starts off plays nothing.
    if (value) Animate();
}

void Checkbox::Start() { UpdateColors(); }

void Checkbox::OnPointerDown(PointerEventData&) {}

void Checkbox::OnPointerUp(PointerEventData&) { ToggleRelease(*this, clips); }
