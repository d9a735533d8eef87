/*
 * Plays the press and release clips of a push button and raises its click. Awake fetches the
 * player both pointer handlers need: without one they return early, so no click fires either.
 */
#include "app/widgets/Button.h"

#include "app/widgets/ControlSupport.h"
#include "engine/SceneObject.h"

void Button::UpdateColors() { UpdateColorReceivers(Object(), color); }

void Button::Awake() { anim = FetchAnimationPlayer(*this, "Button"); }

void Button::Start() { UpdateColors(); }

void Button::OnPointerDown(PointerEventData&) {
    if (!anim) return;
    anim->Play("button_down");
}

void Button::OnPointerUp(PointerEventData&) {
    if (!anim) return;
    anim->Play("button_up");
    clickedEvent.Invoke();
}
