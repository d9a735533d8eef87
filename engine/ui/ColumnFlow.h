#pragma once
// Keeps the children of its object where they were built, until one grows taller than
// built: those below it then move down by as much, and the object grows to hold them.
// Only children placed from the object's top move; stretched ones follow the object.

#include <vector>

#include "engine/Ref.h"
#include "engine/ui/LayoutElement.h"

class ColumnFlow final : public GrowingElement {
public:
    // The object grows about its middle (a centred card) rather than downwards.
    bool growFromMiddle = false;

    void Apply() override;

private:
    struct Spot {
        Ref<SceneObject> child;
        float top;
    };
    std::vector<Spot> spots;
    float designTop = 0;
};
