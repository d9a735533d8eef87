#pragma once
// A push button: plays "button_down" on press, "button_up" on release and then fires
// `clickedEvent`. Every release that follows a press on the button is a click, wherever
// the pointer is by then.

#include "app/widgets/Events.h"
#include "engine/AnimationPlayer.h"
#include "engine/Component.h"
#include "engine/PointerEvents.h"
#include "engine/Ref.h"

class Button : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    Ref<AnimationPlayer> anim;
    Color color{1, 1, 1, 1};
    TriggerEvent clickedEvent;

    void UpdateColors();

    void Awake() override;
    void Start() override;
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;
};
