#pragma once
// Base of the drawables: a tint colour and whether it catches the pointer.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"

class Graphic : public Component {
public:
    Color GetColor() const { return color; }
    void SetColor(Color value) {
        if (value == color) return;
        color = value;
        Changed();
    }
    bool RaycastTarget() const { return raycastTarget; }
    void SetRaycastTarget(bool value) { raycastTarget = value; }

protected:
    void Changed() {
        if (IsAttached()) GetScene().MarkChanged();
    }

private:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
};
