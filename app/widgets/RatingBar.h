#pragma once
// A 0 to 5 star rating shown by the fill of its "Mask" child (rating / 5). A drag moves
// the fill freely with the pointer; the release takes the rating to the nearest half
// star, fires `valueChangedEvent`, and the fill eases to the new rating over the next
// frames. Local x 0 of the bar's own rectangle is the left end of the five stars.

#include "app/widgets/Events.h"
#include "engine/AnimationPlayer.h"
#include "engine/Component.h"
#include "engine/PointerEvents.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/ui/Image.h"

class RectTransform;

class RatingBar : public Component,
                  public IPointerDownHandler,
                  public IPointerUpHandler,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler {
public:
    Color color{1, 1, 1, 1};
    float value = 0;
    ValueEvent valueChangedEvent;
    Ref<AnimationPlayer> anim;
    // A snap has been started since the last press or value change.
    bool isAnimated = false;
    RectTransform* rect = nullptr;
    Ref<Image> mask;

    float Value() const { return value; }
    // Stores v taken to the nearest half star and eases the fill to it; fires nothing.
    void SetValue(float v);

    void FetchReferences();
    // Sets the fill fraction, clamped to 0..1.
    void Apply(float fillAmount);
    void UpdateColors();

    void Awake() override;
    void Start() override;
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    void OnEndDrag(PointerEventData& event) override;

private:
    void Animate();
    Routine SnapToPosition();
    // The pointer's position along the bar, 0 at its left end and 1 at its right; none
    // when the bar has no width.
    bool PointerFraction(Vec2 screenPosition, float& fraction) const;

    RoutineHandle snap;
};
