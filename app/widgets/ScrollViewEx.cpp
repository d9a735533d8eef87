/*
 * Shares drags between a scroll view and its ancestors. OnBeginDrag picks the side, and
 * `routeToParent` holds that choice for the later steps until OnEndDrag clears it.
 */
#include "app/widgets/ScrollViewEx.h"

#include <cmath>

// Goes to both sides, because the direction is not known before the drag begins.
void ScrollViewEx::OnInitializePotentialDrag(PointerEventData& event) {
    DoForParents<IInitializePotentialDragHandler>(
        [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(event); });
    ScrollView::OnInitializePotentialDrag(event);
}

void ScrollViewEx::OnBeginDrag(PointerEventData& event) {
    const float dx = std::fabs(event.delta.x);
    const float dy = std::fabs(event.delta.y);
    // With `horizontal` off, a first movement of (8, 3) goes to the ancestors. Equal movements
    // stay here, as both comparisons are strict.
    routeToParent = (!horizontal && dx > dy) || (!vertical && dx < dy);
    if (routeToParent)
        DoForParents<IBeginDragHandler>([&](IBeginDragHandler& h) { h.OnBeginDrag(event); });
    else
        ScrollView::OnBeginDrag(event);
}

void ScrollViewEx::OnDrag(PointerEventData& event) {
    if (routeToParent)
        DoForParents<IDragHandler>([&](IDragHandler& h) { h.OnDrag(event); });
    else
        ScrollView::OnDrag(event);
}

void ScrollViewEx::OnEndDrag(PointerEventData& event) {
    if (routeToParent)
        DoForParents<IEndDragHandler>([&](IEndDragHandler& h) { h.OnEndDrag(event); });
    else
        ScrollView::OnEndDrag(event);
    routeToParent = false;
}
