#pragma once
// Small helpers of the widget kit.

#include <string>
#include <type_traits>

#include "engine/SceneObject.h"

class Utils {
public:
    Utils() = delete;

    // The first object named exactly `name` among `parent` and its active descendants,
    // in tree order (parent first, then depth first), and its component of kind T; none
    // when no such object exists or it has no T. With T = SceneObject, the object itself.
    template <typename T>
    static T* GetChildByName(const std::string& name, const SceneObject& parent) {
        const SceneObject* found = FindActiveByName(name, parent);
        if (!found) return nullptr;
        if constexpr (std::is_same_v<T, SceneObject>)
            return const_cast<SceneObject*>(found);
        else
            return found->GetComponent<T>();
    }

    // Nearest whole number; a value exactly halfway goes to the even one (2.5 -> 2).
    static float RoundHalfToEven(float value);

private:
    static const SceneObject* FindActiveByName(const std::string& name, const SceneObject& object);
};
