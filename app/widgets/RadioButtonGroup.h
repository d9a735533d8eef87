#pragma once
// Keeps at most one of its radio buttons selected. It holds no member list: a radio
// button belongs to the group its `buttonGroup` names, and the group looks its members
// up in the scene when one of them is selected.

#include "app/widgets/Events.h"
#include "engine/Component.h"

class RadioButton;

class RadioButtonGroup : public Component {
public:
    ObjectEvent optionSelectedEvent;

    // `selected` has just become selected: announce it, then turn the other active
    // members off.
    void Apply(RadioButton& selected);
};
