#pragma once
// What an object means to someone who cannot see the screen: a role, a label, a state and
// a value, read by the scene dump, the keyboard focus and an assistive-technology bridge.
// Labels and states may come from a source read when asked, so a label follows the text it
// names and a tab's selection follows the screen, with no work on frames nobody asks.

#include <functional>
#include <optional>
#include <string>

#include "engine/Component.h"

// A dialog is modal: while one is shown, what lies behind it leaves the tree a screen
// reader walks and takes no keyboard or assistive action. A panel is not (an open list).
enum class SemanticRole { none, button, tab, textInput, dropDown, list, listItem, image, heading, panel, status, staticText, dialog, slider };

struct SemanticState {
    bool selected = false;
    bool disabled = false;
    bool checked = false;
    bool expanded = false;
    bool busy = false;
    bool modal = false;

    friend bool operator==(const SemanticState&, const SemanticState&) = default;
};

// Where a value the user sets can go, and how far one step of the keys moves it.
struct SemanticRange {
    float minimum = 0;
    float maximum = 0;
    float step = 0;

    friend bool operator==(const SemanticRange&, const SemanticRange&) = default;
};

const char* SemanticRoleName(SemanticRole role);
// Whether keyboard focus stops on objects of this role.
bool IsFocusableRole(SemanticRole role);

class Semantics : public Component {
public:
    static constexpr ComponentKind componentKind = ComponentKind::semantics;
    Semantics() { MarkKind(componentKind); }

    SemanticRole role = SemanticRole::none;
    std::string label;
    SemanticState state;
    std::optional<float> value;
    // A live region: its label is announced whenever it comes into view.
    bool live = false;
    // A dialog's or panel's own close (what Escape does while it is on top); none when it
    // cannot be dismissed.
    std::function<void()> dismiss;
    // A value the user sets (a slider): its range, and the change, made by the left and
    // right arrows while it holds the focus and by a screen reader. None: only shown.
    std::optional<SemanticRange> range;
    std::function<void(float)> setValue;
    // The maximum is drawn at the left end (right to left): the left arrow steps it up, as
    // each arrow moves the knob the way it points.
    bool maximumAtLeft = false;

    std::function<std::string()> labelSource;
    std::function<SemanticState()> stateSource;
    std::function<std::optional<float>()> valueSource;

    std::string Label() const { return labelSource ? labelSource() : label; }
    SemanticState State() const { return stateSource ? stateSource() : state; }
    std::optional<float> Value() const { return valueSource ? valueSource() : value; }
};
