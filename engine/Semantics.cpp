/*
 * Two stateless lookups on a role: its readable name, and whether keyboard focus stops on it.
 */
#include "engine/Semantics.h"

const char* SemanticRoleName(SemanticRole role) {
    switch (role) {
    case SemanticRole::none: return "none";
    case SemanticRole::button: return "button";
    case SemanticRole::tab: return "tab";
    case SemanticRole::textInput: return "text input";
    case SemanticRole::dropDown: return "drop-down";
    case SemanticRole::list: return "list";
    case SemanticRole::listItem: return "list item";
    case SemanticRole::image: return "image";
    case SemanticRole::heading: return "heading";
    case SemanticRole::panel: return "panel";
    case SemanticRole::status: return "status";
    case SemanticRole::staticText: return "static text";
    case SemanticRole::dialog: return "dialog";
    case SemanticRole::slider: return "slider";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "none";
}

// A role not listed here is not focusable. The semantic tree also asks this to decide whose inner
// texts go unread, so adding a role changes both.
bool IsFocusableRole(SemanticRole role) {
    switch (role) {
    case SemanticRole::button:
    case SemanticRole::tab:
    case SemanticRole::textInput:
    case SemanticRole::dropDown:
    case SemanticRole::listItem:
    case SemanticRole::slider: return true;
    default: return false;
    }
}
