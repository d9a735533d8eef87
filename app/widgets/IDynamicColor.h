#pragma once
// A colour receiver: turns a control's accent colour into its own shade and tints the
// drawable on its object. All a control knows of its receivers.

#include "engine/Component.h"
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

// The component every colour receiver is: a control finds its receivers by this kind.
class ColorReceiver : public Component, public IDynamicColor {
public:
    static constexpr ComponentKind componentKind = ComponentKind::colorReceiver;
    ColorReceiver() { MarkKind(componentKind); }
};
