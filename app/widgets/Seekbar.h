#pragma once
// A horizontal slider holding a value between `minValue` and `maxValue`. Its parts are
// children found by name: "Background" (the track; local x 0 is its left end),
// "Knob_shadow" (placed by its anchored position) and "Fill" (a filled image). Each drag
// step moves the value to the pointer and fires `valueChangedEvent`; the release does
// one more step, plays "seekbar_up" and fires `releasedEvent`.

#include "app/widgets/Direction.h"
#include "app/widgets/Events.h"
#include "engine/AnimationPlayer.h"
#include "engine/Component.h"
#include "engine/PointerEvents.h"
#include "engine/Ref.h"
#include "engine/ui/Image.h"

class Seekbar : public Component,
                public IPointerDownHandler,
                public IPointerUpHandler,
                public IBeginDragHandler,
                public IDragHandler,
                public IEndDragHandler {
public:
    // The track's and the knob's objects; their layout rectangles are used.
    Ref<SceneObject> background;
    Ref<SceneObject> knob;
    Direction direction = Direction::Horizontal;
    bool inverted = false;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    float value = 0;
    Color color{1, 1, 1, 1};
    float relativeValue = 0;
    ValueEvent valueChangedEvent;
    ValueEvent releasedEvent;
    Ref<AnimationPlayer> anim;

    float Value() const { return value; }
    // Clamps and stores; neither moves the knob and fill nor fires an event.
    void SetValue(float v);

    Image* Fill() const { return fill.Get(); }
    void SetFill(Image* image) { fill.Reset(image); }

    // Finds the parts still missing; logs each one it cannot find.
    void FetchReferences();
    // Shows `relativeValue` on the fill and the knob.
    void Apply();
    // A value chosen without the pointer (the keys, a screen reader): taken as a drag to
    // it and a release there would be, with no press clips.
    void Choose(float v);
    void UpdateColors();

    void Awake() override;
    void Start() override;
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    void OnEndDrag(PointerEventData& event) override;

private:
    bool IsComplete() const { return anim && background && knob && fill; }
    void DragTo(Vec2 screenPosition);

    Ref<Image> fill;
};
