#pragma once
// Pointer event data and the handler interfaces components implement to receive
// pointer steps.

#include "engine/Math.h"
#include "engine/Ref.h"

class SceneObject;

struct PointerEventData {
    Vec2 position;       // screen position now
    Vec2 pressPosition;  // where the press happened
    Vec2 delta;          // movement since the previous event
    Vec2 scrollDelta;    // wheel movement (scroll events)
    SceneObject* pointerPress = nullptr;  // object that received the press
    SceneObject* pointerDrag = nullptr;   // object that receives the drag
    bool dragging = false;
    bool used = false;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& event) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& event) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& event) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& event) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& event) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& event) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& event) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& event) = 0;
};
