#pragma once
// Watches the scene after each frame and records what a person would notice change:
// the screen that is shown, the panels that open and close and what live regions announce.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Ref.h"

class ITrace;
class Scene;
class SceneObject;

class SceneWatcher {
public:
    // Without a screen-name source only the panels are watched.
    SceneWatcher(Scene& scene, ITrace& trace, std::function<std::string()> currentScreenName);

    // Objects whose showing and hiding is recorded as "panel".
    void WatchPanels(std::vector<std::string> names) { panels = std::move(names); }
    // Screen objects; the shown one is recorded with the screen name.
    void WatchScreens(std::vector<std::string> names) { screens = std::move(names); }
    // Live regions: their label is recorded as "announce" each time they come into view.
    void WatchLiveRegions(std::vector<std::string> names) { liveRegions = std::move(names); }

    // Compares with the last look and records the differences.
    void Look();

private:
    SceneObject* Object(const std::string& name);
    void LookAtScreens();
    void LookAtPanels();
    void LookAtLiveRegions();

    Scene& scene;
    ITrace& trace;
    std::function<std::string()> currentScreenName;
    std::vector<std::string> panels;
    std::vector<std::string> screens;
    std::vector<std::string> liveRegions;
    std::map<std::string, bool> liveShown;
    bool first = true;
    std::string lastScreenName;
    std::string lastShownScreens;
    std::map<std::string, bool> panelShown;
    std::map<std::string, Ref<SceneObject>> known;
};
