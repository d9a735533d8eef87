#pragma once
// The shown objects that carry semantics, nested as in the scene: what a screen reader
// would walk. Hidden objects and their subtrees are left out, and so is whatever lies
// behind a shown dialog. A label no control speaks for is a static-text node.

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
    // Set for a value the user can change.
    std::optional<SemanticRange> range;
    Rect rect;
    std::vector<SemanticNode> children;
};

std::vector<SemanticNode> BuildSemanticTree(const Scene& scene);
// The dialog drawn on top of the others, if one is shown.
const SceneObject* TopDialog(const Scene& scene);
// Whether the object lies behind the top dialog: it refuses every action while it does.
bool BehindTopDialog(const Scene& scene, const SceneObject& object);
