#pragma once
// One object of the tree a screen reader walks, as the bridge last reported it, and what
// the ATK objects ask of the tree that owns the nodes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <atk/atk.h>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Semantics.h"

class SceneObject;

enum class AccessibleKind { application, window, tabList, semantic, announcer };

// Which ATK interfaces an object carries; fixed for its life, so a node whose needs
// change gets a new object.
enum class AccessibleShape { plain, actionable, valued, textual, selectable, window };

struct AccessibleNode {
    AccessibleKind kind = AccessibleKind::semantic;
    AccessibleShape shape = AccessibleShape::plain;
    AtkObject* atk = nullptr;  // the tree's reference
    AccessibleNode* parent = nullptr;
    std::vector<AccessibleNode*> children;
    Ref<SceneObject> object;  // the scene object it stands for (semantic nodes and tab lists)
    SemanticRole role = SemanticRole::none;
    std::optional<float> value;
    std::optional<SemanticRange> range;  // a value the user can set
    std::string text;  // a text field's text, as last reported
    bool live = false;
    Rect rect;  // logical units, screen space
    std::vector<AtkStateType> states;  // as last reported, focused aside
    std::vector<AccessibleNode*> selected;  // a tab list's selected tabs, as last reported
    std::uint64_t seen = 0;  // the last refresh that found it
    std::uint64_t born = 0;  // the refresh that made it
};

class AccessibleHost {
public:
    virtual ~AccessibleHost() = default;
    // A screen reader looks below the window for the first time.
    virtual void EnsureBuilt() = 0;
    virtual bool IsFocused(const AccessibleNode& node) const = 0;
    // Pixels: the window's place on the screen and the pixels per logical unit.
    virtual AtkRectangle Extents(const AccessibleNode& node, AtkCoordType coordinates) const = 0;
    virtual bool Activate(AccessibleNode& node) = 0;
    virtual bool Focus(AccessibleNode& node) = 0;
    // A screen reader sets a slider's value (as the arrows step it).
    virtual bool SetValue(AccessibleNode& node, double value) = 0;
};

// The ATK object for a node. The node and host must outlive it or be detached first.
AtkObject* NewAccessibleObject(AccessibleNode& node, AccessibleHost& host);
// The node is gone: the object reads as defunct from now on and reaches nothing.
void DetachAccessibleObject(AtkObject* object);
// The node behind an object of ours, or none.
AccessibleNode* NodeOfAccessibleObject(AtkObject* object);
