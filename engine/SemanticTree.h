#pragma once
// The shown objects that carry semantics, nested as in the scene: what a screen reader
// would walk. Hidden objects and their subtrees are left out.

#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Semantics.h"

class Scene;
class SceneObject;

struct SemanticNode {
    Ref<SceneObject> object;
    std::string name;
    SemanticRole role = SemanticRole::none;
    std::string label;
    SemanticState state;
    std::optional<float> value;
    Rect rect;
    std::vector<SemanticNode> children;
};

std::vector<SemanticNode> BuildSemanticTree(const Scene& scene);
