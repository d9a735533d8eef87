#pragma once
// Turns a tap (press and release over the same object, no drag) into an event. Put it
// beside a raycast graphic so the tap lands on this object.

#include "app/widgets/Events.h"
#include "engine/Component.h"
#include "engine/PointerEvents.h"

class TapHandler final : public Component, public IPointerClickHandler {
public:
    TriggerEvent onTap;

    void OnPointerClick(PointerEventData&) override { onTap.Invoke(); }
};
