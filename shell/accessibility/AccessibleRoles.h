#pragma once
// How the app's semantics read on the desktop's accessibility bus: the ATK role of each
// semantic role and the ATK states an object shows.

#include <vector>

#include <atk/atk.h>

#include "engine/Semantics.h"

AtkRole AtkRoleFor(SemanticRole role);

// Every state but focused, which the tree reports on its own so the old target loses it
// before the new one gains it. Only shown objects reach the tree, so all are showing.
std::vector<AtkStateType> AtkStatesFor(SemanticRole role, const SemanticState& state);
