#pragma once
// A scroll view: its object is the viewport (it clips its children) and `content`
// moves under drags and the wheel, kept within the viewport's bounds.

#include "engine/PointerEvents.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class ScrollView : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    bool horizontal = false;
    bool vertical = true;
    Ref<SceneObject> content;
    float wheelStep = 40;

    void Awake() override;
    void OnInitializePotentialDrag(PointerEventData& event) override;
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    void OnEndDrag(PointerEventData& event) override;
    void OnScroll(PointerEventData& event) override;

    bool IsDragging() const { return dragging; }
    // Moves the content by a screen offset, kept in bounds.
    void ScrollBy(Vec2 offset);
    // Scroll offset of the content from its resting place: 0 or negative for content
    // pinned at the top left, 0 or positive for content pinned at the right.
    Vec2 Offset() const;
    void ResetPosition();

private:
    Vec2 Clamp(Vec2 position) const;
    bool dragging = false;
};
