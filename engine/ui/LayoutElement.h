#pragma once
// A component that places or sizes objects when the scene changed. The engine applies
// every active one after each change, deepest first, so an object has its size before
// its parent places it.

#include "engine/Component.h"

class LayoutElement : public Component {
public:
    static constexpr ComponentKind componentKind = ComponentKind::layoutElement;
    LayoutElement() { MarkKind(componentKind); }

    virtual void Apply() = 0;

protected:
    // Whether text is drawn at its built size: elements that answer larger text have
    // nothing to do then, unless they already moved something.
    bool AtBuiltTextSize() const;
};

// An element that may make its object taller than it was built. Those that place the
// object among its siblings keep the built height as the object's place.
class GrowingElement : public LayoutElement {
public:
    // The height the object was built with; known after the first Apply.
    float DesignHeight() const { return designHeight; }
    bool HasDesignHeight() const { return designHeight >= 0; }

protected:
    // Records the built height the first time, then sets the object's height to at
    // least that.
    void GrowTo(float needed);
    void CaptureDesignHeight();
    // At the built text size, with nothing grown yet: the object is as built.
    bool NothingToDo() const { return !changedAnything && AtBuiltTextSize(); }

    float designHeight = -1;
    bool changedAnything = false;
};

// The built height of an object: its growing element's record, or its height now.
float DesignHeightOf(const SceneObject& object);
