#pragma once
// A drop-down list of text-and-picture options. A tap opens the list over the screen;
// a tap on an option selects it; a tap outside closes it.

#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/PointerEvents.h"
#include "engine/Ref.h"
#include "engine/ui/Graphic.h"

struct DropdownOption {
    std::string text;
    std::string sprite{};  // picture shown beside the text (a flag, say)
    std::string spoken{};  // what a screen reader says for it, when the text says too little
    const std::string& Spoken() const { return spoken.empty() ? text : spoken; }
};

class Dropdown : public Graphic, public IPointerClickHandler {
public:
    const std::vector<DropdownOption>& Options() const { return options; }
    void ClearOptions();
    void AddOptions(const std::vector<DropdownOption>& more);

    int Value() const { return value; }
    // Selects an option and fires onValueChanged when it changes.
    void SetValue(int index);
    void SetValueWithoutNotify(int index);
    const DropdownOption* SelectedOption() const;

    bool IsExpanded() const { return list.Get() != nullptr; }
    void Show();
    void Hide();

    void OnPointerClick(PointerEventData& event) override;
    void OnDisable() override;
    void OnDestroy() override;

    Event<int> onValueChanged;

    // Height of one option row in the open list.
    float itemHeight = 40;
    // Rows shown at most before the list scrolls.
    int visibleRows = 6;

private:
    int Clamp(int index) const;

    std::vector<DropdownOption> options;
    int value = 0;
    Ref<SceneObject> blocker;
    Ref<SceneObject> list;
};
