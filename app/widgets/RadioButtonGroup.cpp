/*
 * Announces the newly selected button, then turns off the rest of its group.
 */
#include "app/widgets/RadioButtonGroup.h"

#include <vector>

#include "app/widgets/RadioButton.h"
#include "engine/Scene.h"

void RadioButtonGroup::Apply(RadioButton& selected) {
    // Listeners run before the loop below, so the previously selected member still reads as on.
    optionSelectedEvent.Invoke(&selected.Object());
    std::vector<Ref<RadioButton>> others;
    for (RadioButton* member : GetScene().FindObjectsOfType<RadioButton>())
        if (member != &selected && member->buttonGroup.Get() == this) others.emplace_back(member);
    // Each Ref is read again just before use, so a member destroyed during the loop is skipped.
    for (auto& member : others)
        if (RadioButton* m = member.Get()) m->SetValue(false);
}
