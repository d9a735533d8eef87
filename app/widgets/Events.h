#pragma once
// The widget kit's event types: scene listeners run first, then code listeners;
// removing all removes only the code listeners.

#include "engine/Event.h"

class SceneObject;

struct Events {
    Events() = delete;
    using TriggerEvent = Event<>;
    using BoolEvent = Event<bool>;
    using ValueEvent = Event<float>;
    using ObjectEvent = Event<SceneObject*>;
};

using TriggerEvent = Events::TriggerEvent;
using BoolEvent = Events::BoolEvent;
using ValueEvent = Events::ValueEvent;
using ObjectEvent = Events::ObjectEvent;
