#include "app/widgets/Checkbox.h"

#include "app/widgets/ControlSupport.h"
#include "engine/SceneObject.h"

void Checkbox::Animate() {
    if (isAnimated) return;
    isAnimated = true;
    PlayClip(anim, value ? "checkbox_on" : "checkbox_off");
}

void Checkbox::SetValue(bool v) {
    if (v == value) return;
    value = v;
    isAnimated = false;
    Animate();
}

void Checkbox::UpdateColors() { UpdateColorReceivers(Object(), color); }

void Checkbox::Awake() {
    anim = FetchAnimationPlayer(*this, "Checkbox");
    // A checkbox that starts off plays nothing.
    if (value) Animate();
}

void Checkbox::Start() { UpdateColors(); }

void Checkbox::OnPointerDown(PointerEventData&) {}

void Checkbox::OnPointerUp(PointerEventData&) {
    if (!anim) return;
    isAnimated = false;
    value = !value;
    Animate();
    valueChangedEvent.Invoke(value);
}
