/*
 * Turns pointer positions into a star rating and shows it as the fill of the mask image. Dragging
 * sets only the fill; the release stores the rounded rating through SetValue, which starts a
 * routine easing the fill to it. Awake must fetch the rectangle and mask before pointer events
 * arrive.
 */
#include "app/widgets/RatingBar.h"

#include <algorithm>
#include <cmath>

#include "app/widgets/ControlSupport.h"
#include "app/widgets/Utils.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "platform/system/Log.h"

namespace {
// Each frame covers this many times the frame's duration of the remaining distance.
constexpr float snapSpeed = 15;
constexpr float snapTolerance = 0.001f;

// Doubling makes half stars whole numbers: 3.3 becomes 6.6, rounds to 7 and gives 3.5.
float NearestHalf(float v) { return Utils::RoundHalfToEven(v * 2) / 2; }
}

// The rating is not limited to 0..5 here; OnPointerUp clamps before it calls.
void RatingBar::SetValue(float v) {
    value = NearestHalf(v);
    isAnimated = false;
    Animate();
}

void RatingBar::FetchReferences() {
    if (!rect) rect = &Object().Rect();
    if (!anim) {
        anim.Reset(GetComponent<AnimationPlayer>());
        // The bar plays no clip, so it works without one.
        if (!anim) LogWarning("RatingBar on \"" + DescribeObject(Object()) + "\": no animation player on its object");
    }
    if (!mask) {
        mask.Reset(Utils::GetChildByName<Image>("Mask", Object()));
        if (!mask) ReportMissingChild(*this, "RatingBar", "Mask", "an image");
    }
}

void RatingBar::Apply(float fillAmount) {
    if (Image* m = mask.Get()) m->SetFillAmount(std::clamp(fillAmount, 0.f, 1.f));
}

void RatingBar::Animate() {
    // The old routine is stopped first, so two never pull the fill towards different ratings.
    StopRoutine(snap);
    snap = {};
    if (isAnimated) return;
    isAnimated = true;
    snap = StartRoutine(SnapToPosition());
}

Routine RatingBar::SnapToPosition() {
    for (;;) {
        // Read again on each pass, since the image may be gone after the wait.
        Image* m = mask.Get();
        if (!m) co_return;
        const float target = value / 5;
        const float current = m->FillAmount();
        // Written as a negated test so that a NaN difference also ends the routine.
        if (!(std::fabs(current - target) > snapTolerance)) co_return;
        // At 60 frames a second t is 15 / 60 = 0.25, a quarter of the remaining distance per
        // frame. Frames longer than 1/15 second clamp to 1 and land on the target without
        // overshoot.
        const float t = std::clamp(static_cast<float>(GetEngine().Time().DeltaTime()) * snapSpeed, 0.f, 1.f);
        m->SetFillAmount(current + (target - current) * t);
        co_await WaitEndOfFrame{};
    }
}

bool RatingBar::PointerFraction(Vec2 screenPosition, float& fraction) const {
    const float width = rect->Width();
    if (!(width > 0)) {
        LogWarning("RatingBar on \"" + DescribeObject(Object()) + "\": it has no width");
        return false;
    }
    fraction = rect->ScreenPointToLocalPoint(screenPosition).x / width;
    return true;
}

void RatingBar::UpdateColors() { UpdateColorReceivers(Object(), color); }

void RatingBar::Awake() { FetchReferences(); }

void RatingBar::Start() {
    UpdateColors();
    // A starting rating of 0 leaves the fill as laid out.
    if (value != 0) Animate();
}

void RatingBar::OnPointerDown(PointerEventData&) { isAnimated = false; }

void RatingBar::OnBeginDrag(PointerEventData&) {}

void RatingBar::OnDrag(PointerEventData& event) {
    if (!mask) return;
    float fraction;
    if (PointerFraction(event.position, fraction)) Apply(fraction);
}

void RatingBar::OnEndDrag(PointerEventData&) {}

void RatingBar::OnPointerUp(PointerEventData& event) {
    if (!mask) return;
    float fraction;
    if (!PointerFraction(event.position, fraction)) return;
    // Released at 0.73 of the width, 3.65 stars are stored as 3.5, and the event below reports
    // that rounded value.
    SetValue(std::clamp(fraction, 0.f, 1.f) * 5);
    valueChangedEvent.Invoke(value);
}
