/*
 * Finds an active object by name through a recursive walk, and rounds floats with ties going to
 * even.
 */
#include "app/widgets/Utils.h"

#include <cmath>

const SceneObject* Utils::FindActiveByName(const std::string& name, const SceneObject& object) {
    // An inactive object hides its whole subtree.
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return nullptr;
    if (object.Name() == name) return &object;
    for (std::size_t i = 0; i < object.ChildCount(); ++i)
        if (const SceneObject* found = FindActiveByName(name, object.Child(i))) return found;
    return nullptr;
}

float Utils::RoundHalfToEven(float value) {
    if (!std::isfinite(value)) return value;
    const float below = std::floor(value);
    const float rest = value - below;
    if (rest > 0.5f) return below + 1;
    if (rest < 0.5f) return below;
    // 3.5: floor 3 is odd, so 4. -2.5: floor -3 is odd, so -2.
    return std::fmod(below, 2.f) == 0 ? below : below + 1;
}
