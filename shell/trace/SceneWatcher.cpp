/*
 * Compares the scene with what the previous Look saw and records only the differences. Each pass
 * finds its objects through Object and keeps its own last state, so the passes don't depend on one
 * another. Look clears the first-look flag at the end, after LookAtScreens has used it to record
 * the opening state.
 */
#include "shell/trace/SceneWatcher.h"

#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Semantics.h"
#include "platform/system/Trace.h"

#include <nlohmann/json.hpp>

SceneWatcher::SceneWatcher(Scene& scene, ITrace& trace, std::function<std::string()> currentScreenName)
    : scene(scene), trace(trace), currentScreenName(std::move(currentScreenName)) {}

SceneObject* SceneWatcher::Object(const std::string& name) {
    Ref<SceneObject>& ref = known[name];
    // A remembered object is used until it is gone or about to be destroyed; then the name is
    // searched again, which picks up a successor with the same name. A failed search is repeated
    // at the next look.
    if (SceneObject* o = ref.Get(); o && !o->IsPendingDestroy()) return o;
    SceneObject* found = scene.Find(name, true);
    ref.Reset(found);
    return found;
}

void SceneWatcher::Look() {
    if (currentScreenName) LookAtScreens();
    LookAtPanels();
    LookAtLiveRegions();
    first = false;
}

void SceneWatcher::LookAtScreens() {
    std::string name = currentScreenName();
    std::string shown;
    for (const auto& screen : screens) {
        SceneObject* object = Object(screen);
        if (object && object->ActiveInHierarchy()) shown += (shown.empty() ? "" : ",") + screen;
    }
    if (first || name != lastScreenName || shown != lastShownScreens) {
        nlohmann::json record = {{"name", name}, {"shown", shown}};
        // The opening record has no "from", as there is no earlier screen to name.
        if (!first) record["from"] = lastScreenName;
        trace.Record("screen", record);
        lastScreenName = name;
        lastShownScreens = shown;
    }
}

void SceneWatcher::LookAtPanels() {
    for (const auto& panel : panels) {
        SceneObject* object = Object(panel);
        if (!object) continue;
        bool now = object->ActiveInHierarchy();
        auto it = panelShown.find(panel);
        // The first sight of a panel sets the state to compare with; a panel that starts closed is
        // not reported as closing.
        if (it == panelShown.end()) {
            panelShown[panel] = now;
            if (now) trace.Record("panel", {{"name", panel}, {"shown", true}});
        } else if (it->second != now) {
            it->second = now;
            trace.Record("panel", {{"name", panel}, {"shown", now}});
        }
    }
}

void SceneWatcher::LookAtLiveRegions() {
    for (const auto& name : liveRegions) {
        SceneObject* object = Object(name);
        if (!object) continue;
        bool now = object->ActiveInHierarchy();
        // A new entry starts as false, so a region already in view at the first look is announced.
        // The label is read only on coming into view: a text that changes while the region stays
        // visible makes no record.
        bool& before = liveShown[name];
        if (now && !before) {
            const Semantics* semantics = object->GetComponent<Semantics>();
            std::string text = semantics ? semantics->Label() : std::string();
            if (!text.empty()) trace.Record("announce", {{"source", name}, {"text", text}});
        }
        before = now;
    }
}
