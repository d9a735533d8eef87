/*
 * Translates the engine's semantic roles and states into ATK's vocabulary through two functions
 * that keep no state of their own.
 */
#include "shell/accessibility/AccessibleRoles.h"

AtkRole AtkRoleFor(SemanticRole role) {
    switch (role) {
    case SemanticRole::button: return ATK_ROLE_PUSH_BUTTON;
    case SemanticRole::tab: return ATK_ROLE_PAGE_TAB;
    case SemanticRole::textInput: return ATK_ROLE_ENTRY;
    case SemanticRole::dropDown: return ATK_ROLE_COMBO_BOX;
    case SemanticRole::list: return ATK_ROLE_LIST;
    case SemanticRole::listItem: return ATK_ROLE_LIST_ITEM;
    case SemanticRole::image: return ATK_ROLE_IMAGE;
    case SemanticRole::heading: return ATK_ROLE_HEADING;
    case SemanticRole::panel: return ATK_ROLE_PANEL;
    case SemanticRole::status: return ATK_ROLE_STATUSBAR;
    case SemanticRole::staticText: return ATK_ROLE_STATIC;
    case SemanticRole::dialog: return ATK_ROLE_DIALOG;
    case SemanticRole::slider: return ATK_ROLE_SLIDER;
    case SemanticRole::none: break;
    }
    // Reached for `none`, and for a value outside the listed cases.
    return ATK_ROLE_UNKNOWN;
}

std::vector<AtkStateType> AtkStatesFor(SemanticRole role, const SemanticState& state) {
    // The push order is fixed, so equal input gives an equal vector; AccessibleTree::SetStates
    // compares whole vectors and returns early when nothing changed.
    std::vector<AtkStateType> out{ATK_STATE_SHOWING, ATK_STATE_VISIBLE};
    // A disabled button ends up with only SHOWING and VISIBLE. AccessibleTree tests ENABLED before
    // it queues an activation or a value, so this branch also decides what a screen reader may
    // operate.
    if (!state.disabled) {
        out.push_back(ATK_STATE_ENABLED);
        out.push_back(ATK_STATE_SENSITIVE);
    }
    // AccessibleTree::Focus relies on this state, so a disabled object refuses focus requests.
    if (IsFocusableRole(role) && !state.disabled) out.push_back(ATK_STATE_FOCUSABLE);
    if (role == SemanticRole::tab || role == SemanticRole::listItem) out.push_back(ATK_STATE_SELECTABLE);
    if (state.selected) out.push_back(ATK_STATE_SELECTED);
    if (state.checked) {
        out.push_back(ATK_STATE_CHECKABLE);
        out.push_back(ATK_STATE_CHECKED);
    }
    if (role == SemanticRole::dropDown) out.push_back(ATK_STATE_EXPANDABLE);
    if (state.expanded) out.push_back(ATK_STATE_EXPANDED);
    if (state.busy) out.push_back(ATK_STATE_BUSY);
    if (state.modal) out.push_back(ATK_STATE_MODAL);
    if (role == SemanticRole::textInput) {
        out.push_back(ATK_STATE_EDITABLE);
        out.push_back(ATK_STATE_SINGLE_LINE);
    }
    return out;
}
