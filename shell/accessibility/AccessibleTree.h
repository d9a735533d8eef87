#pragma once
// The app as ATK objects: the application, its window, and below the window one object
// per shown object with semantics (BuildSemanticTree), tabs gathered in a tab list, and a
// notification that speaks announcements. Objects stay the same across refreshes while
// their scene object does, so a screen reader keeps its place; changes of names, states
// and children are signalled as ATK events.
//
// Nothing is built until a screen reader first looks below the window; after that the
// tree is refreshed after a frame only when the scene changed. Frame thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/SemanticTree.h"
#include "shell/accessibility/AccessibleNode.h"

class Engine;

class AccessibleTree final : public AccessibleHost {
public:
    // Where the window is: its top left corner on the screen in pixels and the pixels per
    // logical unit.
    struct Geometry {
        Vec2 origin;
        float scale = 1;
    };

    AccessibleTree(Engine& engine, std::string appName, std::function<Geometry()> geometry);
    ~AccessibleTree() override;
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    AtkObject* Root() const { return application.atk; }
    AtkObject* Window() const { return window.atk; }
    // The object standing for a scene object, if it has one now.
    AtkObject* Find(const SceneObject& object) const;
    bool Built() const { return built; }

    // After a frame: refreshes when something has looked and the scene changed; whether
    // it did.
    bool Update();
    // Refreshes now (the benchmark's measure).
    void Refresh();
    // Speaks the text through the announcement notification.
    void Announce(const std::string& text);
    // The window has the keyboard (the desktop's active window); whether that changed.
    bool SetActive(bool active);
    // Whether an action or a focus request queued input since the last call.
    bool TakeQueuedInput();

    // AccessibleHost
    void EnsureBuilt() override;
    bool IsFocused(const AccessibleNode& node) const override { return &node == focused; }
    AtkRectangle Extents(const AccessibleNode& node, AtkCoordType coordinates) const override;
    bool Activate(AccessibleNode& node) override;
    bool Focus(AccessibleNode& node) override;
    bool SetValue(AccessibleNode& node, double value) override;

private:
    using Owned = std::unique_ptr<AccessibleNode>;

    void MakeFixed(AccessibleNode& node, AccessibleKind kind, AccessibleShape shape, AtkRole role, const std::string& name);
    std::vector<AccessibleNode*> Place(const std::vector<SemanticNode>& nodes);
    AccessibleNode& Obtain(const SemanticNode& source);
    AccessibleNode& ObtainTabList(SceneObject* group);
    void Report(AccessibleNode& node, const SemanticNode& source);
    void ReportText(AccessibleNode& node, const std::string& text);
    void SetStates(AccessibleNode& node, std::vector<AtkStateType> states);
    void SetChildren(AccessibleNode& parent, std::vector<AccessibleNode*> children);
    void Retire(Owned node);
    void FollowFocus();
    SceneObject* FocusedObject() const;

    Engine& engine;
    std::function<Geometry()> geometry;
    AccessibleNode application;
    AccessibleNode window;
    AccessibleNode announcer;
    std::unordered_map<const SceneObject*, Owned> semantic;
    std::unordered_map<const SceneObject*, Owned> tabLists;
    std::vector<Owned> retiring;
    AccessibleNode* focused = nullptr;
    std::uint64_t refreshes = 0;
    std::uint64_t lastChange = 0;
    bool built = false;
    bool active = false;
    bool announcing = false;
    bool queuedInput = false;
};
