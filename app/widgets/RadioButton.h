#pragma once
// A radio button: a release selects it (once; a selected one ignores releases), plays
// "radiobutton_on" and fires `clickedEvent`. Its group turns the other members off
// before the clip plays. Only `Value` false turns it off again.

#include "app/widgets/Events.h"
#include "engine/AnimationPlayer.h"
#include "engine/Component.h"
#include "engine/PointerEvents.h"
#include "engine/Ref.h"

class RadioButtonGroup;

class RadioButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    Color color{1, 1, 1, 1};
    Ref<RadioButtonGroup> buttonGroup;
    Ref<AnimationPlayer> anim;
    // Set once the clip for the current value has been started.
    bool isAnimated = false;
    bool value = false;
    TriggerEvent clickedEvent;

    bool Value() const { return value; }
    // Setting true runs the group's selection; no click is fired.
    void SetValue(bool v);

    void UpdateColors();

    void Awake() override;
    void Start() override;
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;

private:
    void Animate();
};
