/*
 * Selects a radio button by release or by SetValue; both end in Animate, which has the group turn
 * the other members off before the clip plays.
 */
#include "app/widgets/RadioButton.h"

#include "app/widgets/ControlSupport.h"
#include "app/widgets/RadioButtonGroup.h"
#include "engine/SceneObject.h"

void RadioButton::Animate() {
    if (isAnimated) return;
    isAnimated = true;
    if (value) {
        // The others turn off before this one shows as on.
        if (RadioButtonGroup* group = buttonGroup.Get()) group->Apply(*this);
        PlayClip(anim, "radiobutton_on");
    } else {
        PlayClip(anim, "radiobutton_off");
    }
}

void RadioButton::SetValue(bool v) {
    // Also lets the group call SetValue(false) on every other member: those already off return
    // here and replay no clip.
    if (v == value) return;
    value = v;
    isAnimated = false;
    Animate();
}

void RadioButton::UpdateColors() { UpdateColorReceivers(Object(), color); }

void RadioButton::Awake() {
    anim = FetchAnimationPlayer(*this, "RadioButton");
    if (value) Animate();
}

void RadioButton::Start() { UpdateColors(); }

void RadioButton::OnPointerDown(PointerEventData&) {}

void RadioButton::OnPointerUp(PointerEventData&) {
    if (!anim || value) return;
    isAnimated = false;
    value = true;
    // Runs the group's selection, so the other members are off before clickedEvent fires.
    Animate();
    clickedEvent.Invoke();
}
