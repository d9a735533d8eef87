#pragma once
// Finds scene objects for script commands by name and position in tree order.

#include <string>
#include <vector>

#include "engine/Math.h"
#include "shell/headless/ScriptCommand.h"

class Scene;
class SceneObject;
class Text;

class SceneQuery {
public:
    // Objects of that name in tree order: shown ones only, or all.
    static std::vector<SceneObject*> Named(const Scene& scene, const std::string& name, bool includeHidden);
    // The K-th shown object of the selector's name, or none; `why` says what was found instead.
    static SceneObject* Shown(const Scene& scene, const ObjectSelector& selector, std::string* why);
    // The K-th object of the name, shown or not.
    static SceneObject* Any(const Scene& scene, const ObjectSelector& selector, std::string* why);

    // The object's own label, else the first shown label below it.
    static Text* LabelOf(SceneObject& object);
    // The part of the object's rectangle that is not clipped away by its ancestors
    // or the screen; empty when none is left.
    static Rect VisibleRect(const SceneObject& object);
    // Names of the object and its ancestors, "Root/Parent/Object".
    static std::string PathOf(const SceneObject& object);
};
