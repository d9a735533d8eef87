#pragma once
// Keyboard use of a screen drawn by the app itself: Tab and Shift+Tab move the focus
// through the shown targets of the top panel (or of the screen when no panel is open) in
// reading order: rows from the top, right to left within a row, a scroll view's content
// as one block in its place (scrolled into view target by target), so what sits below
// the fold comes before the bar under the view. The arrows move along a row and between
// rows; Enter and Space activate the focused target as a tap on it would. Escape
// dismisses the top panel, else it is the back key. Targets are the objects whose
// semantics have a focusable role.
//
// When a dialog opens the focus moves into it (to its heading), which a screen reader
// speaks; when it closes the focus goes back where it was. A screen change moves the
// focus to the screen's heading, or is announced when a dialog holds the focus.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

class Engine;
class SceneObject;

enum class NavigationKey { tab, shiftTab, enter, space, left, right, up, down, escape };

class KeyboardFocus {
public:
    explicit KeyboardFocus(Engine& engine) : engine(engine) {}

    void Handle(NavigationKey key);
    SceneObject* Focused() const;
    // Any shown object may hold the focus (a heading does after a screen change); only
    // targets are reached by Tab.
    void SetFocused(SceneObject* object);
    // The focusable targets in reading order, within the top panel when one is open.
    std::vector<SceneObject*> Targets() const;
    // What Enter and Space do to the focused target, for any shown target (a screen
    // reader's "click"). A target behind a dialog refuses it.
    void Activate(SceneObject& target);
    // Escape: the top panel's own close. False when no panel is open, so the key is
    // the back key.
    bool DismissTopPanel();
    // A screen reader's or the keys' new value for a target that takes one, kept within
    // its range. False when the target takes none or lies behind a dialog.
    bool SetValue(SceneObject& target, float value);
    // A new screen is shown: at the end of the frame the focus moves to its heading and
    // the heading's text is announced.
    void ScreenChanged(SceneObject& heading);
    // End of frame: follows dialogs opening and closing and a pending screen change.
    void Follow();
    // What a screen reader should speak since the last call.
    std::vector<std::string> TakeAnnouncements();

private:
    void Move(int step);
    void MoveAlongRow(int step);
    // Left (true) or right on a focused slider: a step toward that end. False for any other target.
    bool StepValue(bool towardLeft);
    void MoveToRow(int step);
    void BringIntoView(SceneObject& target);
    void Announce(const std::string& text);

    Engine& engine;
    Ref<SceneObject> focused;
    Ref<SceneObject> pendingHeading;
    // Open dialogs from the bottom, each with where the focus was before it opened.
    std::vector<std::pair<Ref<SceneObject>, Ref<SceneObject>>> dialogs;
    std::vector<std::string> announcements;
    std::uint64_t followedChange = ~std::uint64_t{0};
};
