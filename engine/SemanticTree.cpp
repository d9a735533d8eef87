/*
 * Turns a scene into nested semantic nodes in two passes over its roots. TopDialog first finds the
 * last shown dialog in tree order; Collect then visits objects in that same order, skips branches
 * that come before the dialog and makes nodes for roles and unclaimed texts. BehindTopDialog
 * answers for one object without building nodes. Nothing is kept between calls, so each walks the
 * scene afresh.
 */
#include "engine/SemanticTree.h"

#include <functional>

#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

namespace {

// A disabled component or the role none counts as no semantics, so such an object may still be
// read as static text.
const Semantics* RoleOf(const SceneObject& object) {
    const Semantics* s = object.GetComponent<Semantics>();
    return s && s->IsEnabled() && s->role != SemanticRole::none ? s : nullptr;
}

bool Shown(const SceneObject& object) { return object.ActiveInHierarchy() && !object.IsPendingDestroy(); }

// Roles whose label is read from the texts inside them: those texts are not read again.
bool NamedByItsTexts(SemanticRole role) {
    return IsFocusableRole(role) || role == SemanticRole::heading || role == SemanticRole::status;
}

// A shown label that nothing around it speaks for: a screen reader reads it as static text.
const Text* StaticText(const SceneObject& object) {
    const Text* text = object.GetComponent<Text>();
    if (!text || !text->IsEnabled() || dynamic_cast<const TextInput*>(text) || text->GetText().empty()) return nullptr;
    return text;
}

// Each later match overwrites top, so a dialog nested in another wins over its holder.
void FindTopDialog(const SceneObject& object, const SceneObject*& top) {
    if (!Shown(object)) return;
    if (const Semantics* s = RoleOf(object); s && s->role == SemanticRole::dialog) top = &object;
    for (std::size_t i = 0; i < object.ChildCount(); ++i) FindTopDialog(object.Child(i), top);
}

struct Walk {
    const SceneObject* dialog = nullptr;
    bool pastDialog = false;
};

void Collect(const SceneObject& object, std::vector<SemanticNode>& out, Walk& walk, bool spokenFor) {
    if (!Shown(object)) return;
    // Set before the test below, so the dialog itself passes. With roots A, B (holding dialog D)
    // and C, A is dropped, B stays as D's holder, and D and C are read.
    if (&object == walk.dialog) walk.pastDialog = true;
    // Behind a modal dialog (drawn before it and not holding it) nothing is read.
    const bool behind = walk.dialog && !walk.pastDialog && !walk.dialog->IsDescendantOf(object);
    if (behind) return;
    std::vector<SemanticNode>* into = &out;
    const Semantics* s = RoleOf(object);
    const Text* text = s || spokenFor ? nullptr : StaticText(object);
    if (s || text) {
        SemanticNode node;
        node.object.Reset(const_cast<SceneObject*>(&object));
        node.name = object.Name();
        node.role = s ? s->role : SemanticRole::staticText;
        node.label = s ? s->Label() : text->GetText();
        if (s) {
            node.state = s->State();
            node.value = s->Value();
            // A range without a setter is left out, so the value reads as fixed.
            if (s->setValue) node.range = s->range;
        }
        if (node.role == SemanticRole::dialog) node.state.modal = true;
        node.rect = object.Rect().WorldRect();
        out.push_back(std::move(node));
        // The pointer stays valid because the recursion below appends only to this node's
        // children, never to out itself.
        into = &out.back().children;
    }
    // Carries down through every level: a text deep inside a button gets no node, while a nested
    // object with a role still does.
    const bool childrenSpokenFor = spokenFor || (s && NamedByItsTexts(s->role));
    for (std::size_t i = 0; i < object.ChildCount(); ++i) Collect(object.Child(i), *into, walk, childrenSpokenFor);
}

}

const SceneObject* TopDialog(const Scene& scene) {
    const SceneObject* top = nullptr;
    for (std::size_t i = 0; i < scene.RootCount(); ++i) FindTopDialog(scene.Root(i), top);
    return top;
}

bool BehindTopDialog(const Scene& scene, const SceneObject& object) {
    const SceneObject* dialog = TopDialog(scene);
    if (!dialog || &object == dialog || object.IsDescendantOf(*dialog) || dialog->IsDescendantOf(object)) return false;
    // Tree order is drawing order: what comes before the dialog lies behind it.
    bool reachedDialog = false, reachedObject = false;
    // Holders of the dialog were ruled out above, so whichever of the two is met first settles the
    // answer.
    std::function<void(const SceneObject&)> visit = [&](const SceneObject& o) {
        if (reachedDialog || reachedObject) return;
        if (&o == dialog) reachedDialog = true;
        if (&o == &object) reachedObject = true;
        for (std::size_t i = 0; i < o.ChildCount(); ++i) visit(o.Child(i));
    };
    for (std::size_t i = 0; i < scene.RootCount() && !reachedDialog && !reachedObject; ++i) visit(scene.Root(i));
    return reachedObject;
}

std::vector<SemanticNode> BuildSemanticTree(const Scene& scene) {
    std::vector<SemanticNode> roots;
    Walk walk;
    walk.dialog = TopDialog(scene);
    for (std::size_t i = 0; i < scene.RootCount(); ++i) Collect(scene.Root(i), roots, walk, false);
    return roots;
}
