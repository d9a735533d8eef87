#pragma once
// The scene tree as JSON, for scripts and people checking a run: every object (shown or
// not) with its name, active flags, screen rectangle and what its UI components show, then
// the tree of roles and labels a screen reader would read and the keyboard focus.

#include <string>

#include <nlohmann/json.hpp>

class Scene;
class SceneObject;

class SceneDump {
public:
    static nlohmann::ordered_json Describe(const Scene& scene);
    static nlohmann::ordered_json DescribeObject(const SceneObject& object);
    // The shown objects that carry a role, nested: what a screen reader walks.
    static nlohmann::ordered_json DescribeSemantics(const Scene& scene);
    // Writes Describe(scene) to a file; false with a message when it cannot be written.
    static bool WriteFile(const Scene& scene, const std::string& path, std::string* error);
};
