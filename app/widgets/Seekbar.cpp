/*
 * Turns pointer positions and directly chosen values into a clamped value and its 0 to 1 share of
 * the range, then shows that share on the fill and the knob. Both input paths go through SetValue,
 * then Apply, then the change event, so listeners run once the parts have moved. The parts are
 * looked up in Awake, and the pointer handlers do nothing while one is missing.
 */
#include "app/widgets/Seekbar.h"

#include <cmath>

#include "app/widgets/ControlSupport.h"
#include "app/widgets/Utils.h"
#include "engine/SceneObject.h"
#include "platform/system/Log.h"

void Seekbar::SetValue(float v) {
    value = v < minValue ? minValue : v > maxValue ? maxValue : v;
    // A range narrower than 0.001 would divide by almost nothing, so such a bar counts as full.
    if (std::fabs(minValue - maxValue) > 0.001f)
        relativeValue = (value - minValue) / (maxValue - minValue);
    else
        relativeValue = 1;
}

void Seekbar::FetchReferences() {
    if (!anim) anim = FetchAnimationPlayer(*this, "Seekbar");
    if (!background) {
        background.Reset(Utils::GetChildByName<SceneObject>("Background", Object()));
        if (!background) ReportMissingChild(*this, "Seekbar", "Background", "a layout rectangle");
    }
    if (!knob) {
        knob.Reset(Utils::GetChildByName<SceneObject>("Knob_shadow", Object()));
        if (!knob) ReportMissingChild(*this, "Seekbar", "Knob_shadow", "a layout rectangle");
    }
    if (!fill) {
        fill.Reset(Utils::GetChildByName<Image>("Fill", Object()));
        if (!fill) ReportMissingChild(*this, "Seekbar", "Fill", "an image");
    }
}

void Seekbar::Apply() {
    Image* fillImage = fill.Get();
    SceneObject* track = background.Get();
    SceneObject* knobObject = knob.Get();
    if (!fillImage || !track || !knobObject) return;
    fillImage->SetFillAmount(relativeValue);
    const float width = track->Rect().Width();
    const float x = relativeValue * width;
    // With a 200 wide track and a share of 0.25 the knob sits at 50, or at 150 when inverted.
    knobObject->Rect().SetAnchoredPosition({inverted ? width - x : x, 0});
}

void Seekbar::DragTo(Vec2 screenPosition) {
    SceneObject* track = background.Get();
    if (!track) return;
    const float width = track->Rect().Width();
    if (!(width > 0)) {
        LogWarning("Seekbar on \"" + DescribeObject(Object()) + "\": its track has no width");
        return;
    }
    const Vec2 local = track->Rect().ScreenPointToLocalPoint(screenPosition);
    float rx = local.x / width;
    // Undoes the mirroring in Apply: inverted, x 150 of 200 gives 0.75 and so a share of 0.25.
    if (inverted) rx = 1 - rx;
    SetValue(minValue + rx * (maxValue - minValue));
    // Rounding can step outside a fractional bound, so SetValue clamps again: with a minimum of
    // 0.4, 0.4 rounds to 0 and returns to 0.4.
    if (wholeNumbers) SetValue(Utils::RoundHalfToEven(value));
    Apply();
    valueChangedEvent.Invoke(value);
}

void Seekbar::Choose(float v) {
    if (!std::isfinite(v)) return;
    SetValue(v);
    if (wholeNumbers) SetValue(Utils::RoundHalfToEven(value));
    Apply();
    valueChangedEvent.Invoke(value);
    releasedEvent.Invoke(value);
}

void Seekbar::UpdateColors() { UpdateColorReceivers(Object(), color); }

void Seekbar::Awake() { FetchReferences(); }

void Seekbar::Start() { UpdateColors(); }

void Seekbar::OnPointerDown(PointerEventData&) {
    if (!IsComplete()) return;
    anim->Play("seekbar_down");
}

void Seekbar::OnBeginDrag(PointerEventData&) {}

void Seekbar::OnDrag(PointerEventData& event) {
    if (!IsComplete()) return;
    DragTo(event.position);
}

void Seekbar::OnEndDrag(PointerEventData&) {}

void Seekbar::OnPointerUp(PointerEventData& event) {
    if (!IsComplete()) return;
    DragTo(event.position);
    anim->Play("seekbar_up");
    releasedEvent.Invoke(value);
}
