#pragma once
// Keyboard use of a screen drawn by the app itself: Tab and Shift+Tab move the focus
// through the shown targets of the top panel (or of the screen when no panel is open) in
// reading order, right to left and top to bottom; the arrows move along a row and between
// rows; Enter and Space activate the focused target as a tap on it would. Targets are the
// objects whose semantics have a focusable role.

#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

class Engine;
class SceneObject;

enum class NavigationKey { tab, shiftTab, enter, space, left, right, up, down };

class KeyboardFocus {
public:
    explicit KeyboardFocus(Engine& engine) : engine(engine) {}

    void Handle(NavigationKey key);
    SceneObject* Focused() const;
    void SetFocused(SceneObject* object);
    // The focusable targets in reading order, within the top panel when one is open.
    std::vector<SceneObject*> Targets() const;
    // What Enter and Space do to the focused target, for any shown target (a screen
    // reader's "click").
    void Activate(SceneObject& target);

private:
    void Move(int step);
    void MoveAlongRow(int step);
    void MoveToRow(int step);
    void BringIntoView(SceneObject& target);

    Engine& engine;
    Ref<SceneObject> focused;
};
