#pragma once
// A floating action button: plays "fab_down" on press, "fab_up" on release, then fires
// `clickedEvent`. Every release that follows a press is a click, as for `Button`.

#include "app/widgets/Events.h"
#include "engine/AnimationPlayer.h"
#include "engine/Component.h"
#include "engine/PointerEvents.h"
#include "engine/Ref.h"

class FAB : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    Color color{1, 1, 1, 1};
    Ref<AnimationPlayer> anim;
    TriggerEvent clickedEvent;

    void UpdateColors();

    void Awake() override;
    void Start() override;
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;
};
