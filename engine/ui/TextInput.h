#pragma once
// A one-line text field. A tap focuses it; the shell sends typed text to the focused
// field. It draws its text (or its placeholder when empty) with a caret while focused.

#include <string>

#include "engine/Event.h"
#include "engine/PointerEvents.h"
#include "engine/ui/Text.h"

enum class InputContentType { standard, phoneNumber, integerNumber };

class TextInput : public Text, public IPointerClickHandler {
public:
    TextInput() { SetRaycastTarget(true); }

    const std::string& Placeholder() const { return placeholder; }
    void SetPlaceholder(std::string value) {
        placeholder = std::move(value);
        Changed();
    }
    InputContentType ContentType() const { return contentType; }
    void SetContentType(InputContentType value) { contentType = value; }
    // Characters (code points) at most; 0: no limit.
    std::size_t CharacterLimit() const { return characterLimit; }
    void SetCharacterLimit(std::size_t value) { characterLimit = value; }

    // Replaces the text as a user would: filtered, limited, onValueChanged fired.
    void SetTextFromUser(const std::string& value);
    // Appends typed text at the end.
    void TypeText(const std::string& typed);
    void Backspace();
    // Ends editing: onEndEdit fired, focus lost.
    void Submit();

    bool IsFocused() const;
    void Focus();
    void Blur();

    void OnPointerClick(PointerEventData& event) override;
    void OnDisable() override;

    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;

private:
    std::string Filter(const std::string& value) const;

    std::string placeholder;
    InputContentType contentType = InputContentType::standard;
    std::size_t characterLimit = 0;
};
