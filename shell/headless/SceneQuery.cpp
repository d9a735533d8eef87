/*
 * Looks up objects by name for script commands and explains a failed lookup in words. Named gives
 * the candidates and Pick takes the K-th of them. Shown and Any differ in whether hidden objects
 * are counted, so the same Name#K can mean different objects in the two.
 */
#include "shell/headless/SceneQuery.h"

#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"

std::vector<SceneObject*> SceneQuery::Named(const Scene& scene, const std::string& name, bool includeHidden) {
    return scene.FindAll(name, includeHidden);
}

namespace {
// The selector counts from 1, so an index below 1 must not reach this point. why may be null.
SceneObject* Pick(const std::vector<SceneObject*>& found, const ObjectSelector& selector, const char* kind,
                  std::string* why) {
    if (selector.index <= static_cast<int>(found.size())) return found[selector.index - 1];
    if (why) {
        if (found.empty())
            *why = std::string("no ") + kind + "object named \"" + selector.name + "\"";
        else
            *why = "only " + std::to_string(found.size()) + " " + kind + "object" + (found.size() == 1 ? "" : "s") +
                   " named \"" + selector.name + "\"";
    }
    return nullptr;
}
}  // namespace

SceneObject* SceneQuery::Shown(const Scene& scene, const ObjectSelector& selector, std::string* why) {
    auto shown = Named(scene, selector.name, false);
    SceneObject* picked = Pick(shown, selector, "shown ", why);
    // With one of three objects shown, asking for #2 gives: only 1 shown object named "X" (2
    // hidden).
    if (!picked && why) {
        auto all = Named(scene, selector.name, true);
        if (all.size() > shown.size())
            *why += " (" + std::to_string(all.size() - shown.size()) + " hidden)";
    }
    return picked;
}

SceneObject* SceneQuery::Any(const Scene& scene, const ObjectSelector& selector, std::string* why) {
    return Pick(Named(scene, selector.name, true), selector, "", why);
}

Text* SceneQuery::LabelOf(SceneObject& object) {
    if (Text* own = object.GetComponent<Text>()) return own;
    return object.GetComponentInChildren<Text>(false);
}

Rect SceneQuery::VisibleRect(const SceneObject& object) {
    Vec2 screen = object.GetScene().ScreenSize();
    Rect visible = object.Rect().WorldRect().Intersect(Rect{0, 0, screen.x, screen.y});
    // Ancestors that do not clip are passed over, but the walk goes on to the root, because a
    // clipping one may lie further up.
    for (const SceneObject* a = object.Parent(); a; a = a->Parent())
        if (a->ClipsChildren()) visible = visible.Intersect(a->Rect().WorldRect());
    return visible;
}

std::string SceneQuery::PathOf(const SceneObject& object) {
    std::string path = object.Name();
    for (const SceneObject* a = object.Parent(); a; a = a->Parent()) path = a->Name() + "/" + path;
    return path;
}
