#pragma once
// A colour receiver: turns a control's accent colour into its own shade and tints the
// drawable on its object. All a control knows of its receivers.

#include "engine/Math.h"

class SceneObject;

class IDynamicColor {
public:
    virtual ~IDynamicColor() = default;
    // Takes the accent colour of the owning control.
    virtual void UpdateColor(Color c) = 0;
    // The object of the control that owns this receiver (none when unset or removed).
    virtual SceneObject* ParentObject() const = 0;
};
