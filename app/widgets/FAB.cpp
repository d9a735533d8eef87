/*
 * Plays the press and release clips of a floating button and raises its click. Both handlers need
 * the player fetched in Awake; without it a release fires nothing.
 */
#include "app/widgets/FAB.h"

#include "app/widgets/ControlSupport.h"
#include "engine/SceneObject.h"

void FAB::UpdateColors() { UpdateColorReceivers(Object(), color); }

void FAB::Awake() { anim = FetchAnimationPlayer(*this, "FAB"); }

void FAB::Start() { UpdateColors(); }

void FAB::OnPointerDown(PointerEventData&) {
    if (!anim) return;
    anim->Play("fab_down");
}

void FAB::OnPointerUp(PointerEventData&) {
    if (!anim) return;
    anim->Play("fab_up");
    clickedEvent.Invoke();
}
