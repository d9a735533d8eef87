#pragma once
// A two-state toggle: each release inverts `value`, plays "checkbox_on" or
// "checkbox_off" and fires `valueChangedEvent` with the new value. Setting `Value` plays
// the clip of the new state and fires nothing.

#include "app/widgets/Events.h"
#include "engine/AnimationPlayer.h"
#include "engine/Component.h"
#include "engine/PointerEvents.h"
#include "engine/Ref.h"

class Checkbox : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    Color color{1, 1, 1, 1};
    Ref<AnimationPlayer> anim;
    // Set once the clip for the current value has been started.
    bool isAnimated = false;
    bool value = false;
    BoolEvent valueChangedEvent;

    bool Value() const { return value; }
    void SetValue(bool v);

    void UpdateColors();

    void Awake() override;
    void Start() override;
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;

private:
    void Animate();
};
