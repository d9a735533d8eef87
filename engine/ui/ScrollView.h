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
    // Brings content that shrank or grew back within bounds.
    void Update() override;
    void OnInitializePotentialDrag(PointerEventData& event) override;
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    void OnEndDrag(PointerEventData& event) override;
    // A row (horizontal only) takes a plain wheel as well: turning it down moves on
    // through the row in its reading direction. A wheel step this view cannot use (at
    // an end, or along an axis it does not scroll) goes on to the enclosing scroll view.
    void OnScroll(PointerEventData& event) override;

    bool IsDragging() const { return dragging; }
    // Moves the content by a screen offset, kept in bounds; returns how far it moved.
    Vec2 ScrollBy(Vec2 offset);
    // Scroll offset of the content from its resting place: 0 or negative for content
    // pinned at the top left, 0 or positive for content pinned at the right.
    Vec2 Offset() const;
    void ResetPosition();

private:
    Vec2 Clamp(Vec2 position) const;
    // +1 when the content moves right to show more (a right-to-left row), else -1.
    float ForwardX() const;
    ScrollView* EnclosingView() const;
    bool dragging = false;
};
