/*
 * Builds the semantic tree by walking active objects depth first and copying each one's semantics
 * into a node.
 */
#include "engine/SemanticTree.h"

#include "engine/Scene.h"
#include "engine/SceneObject.h"

namespace {

void Collect(const SceneObject& object, std::vector<SemanticNode>& out) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    std::vector<SemanticNode>* into = &out;
    if (const Semantics* s = object.GetComponent<Semantics>(); s && s->IsEnabled() && s->role != SemanticRole::none) {
        SemanticNode node;
        node.object.Reset(const_cast<SceneObject*>(&object));
        node.name = object.Name();
        node.role = s->role;
        node.label = s->Label();
        node.state = s->State();
        node.value = s->Value();
        node.rect = object.Rect().WorldRect();
        out.push_back(std::move(node));
        // The pointer stays valid because the recursion appends to this inner list, not to out.
        // Objects without a role add no level: a button in a plain object in a panel lands
        // directly under the panel.
        into = &out.back().children;
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) Collect(object.Child(i), *into);
}

}

std::vector<SemanticNode> BuildSemanticTree(const Scene& scene) {
    std::vector<SemanticNode> roots;
    for (std::size_t i = 0; i < scene.RootCount(); ++i) Collect(scene.Root(i), roots);
    return roots;
}
