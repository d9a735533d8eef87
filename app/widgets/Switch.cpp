#include "app/widgets/Switch.h"

#include "app/widgets/ControlSupport.h"
#include "engine/SceneObject.h"

void Switch::Animate() {
    if (isAnimated) return;
    isAnimated = true;
    PlayClip(anim, value ? "switch_on" : "switch_off");
}

void Switch::SetValue(bool v) {
    if (v == value) return;
    value = v;
    isAnimated = false;
    Animate();
}

void Switch::UpdateColors() { UpdateColorReceivers(Object(), color); }

void Switch::Awake() {
    anim = FetchAnimationPlayer(*this, "Switch");
    // A switch that starts off plays nothing.
    if (value) Animate();
}

void Switch::Start() { UpdateColors(); }

void Switch::OnPointerDown(PointerEventData&) {}

void Switch::OnPointerUp(PointerEventData&) {
    if (!anim) return;
    isAnimated = false;
    value = !value;
    Animate();
    valueChangedEvent.Invoke(value);
}
